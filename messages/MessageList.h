// The programs' messages: id, name, owner (KM: Kindlemark, PS: Plugsmith,
// BOTH) and text, in one list, sorted by id. Included with X defined, once
// for every use (Messages.h: the names; Messages.cpp: the table); no include
// guard.
//
// The texts are the programs' own, letter for letter, old spellings and
// trailing blanks included: technicians compare them with what they have seen
// before, and scripts match them.
X(CaptionError, 20000, BOTH, "Error")
X(PortOpenFailed, 20001, BOTH, "The serial port %s could not be opened.\nIt may be in use by another program.")
X(RegionalIdInvalid, 20010, PS, "The Regional ID of the connected radio is invalid.")
X(NoRegionalIdSelected, 20011, PS, "No Regional ID selected.")
X(RegionalIdProgrammed, 20012, PS, "The Regional ID was successfully programmed.")
X(RegionalIdNotProgrammed, 20013, PS, "The Regional ID could not be programmed.")
X(NoPortAssigned, 20100, BOTH, "No serial port assigned.")
X(ChecksumError, 20101, BOTH, "Checksum error in received message.")
X(MessageTooLong, 20102, BOTH, "Received message too long.")
X(MessageIncomplete, 20103, BOTH, "Received message incomplete.")
X(NoResponse, 20104, BOTH, "No response from radio.")
X(NakReceived, 20105, BOTH, "NAK received from radio.")
X(UnexpectedResponse, 20106, BOTH, "Unexpected response from radio.")
X(NotSupported, 20107, BOTH, "Operation not supported by this radio.")
X(BufferError, 20108, BOTH, "Buffer Error")
X(OpenBootcodeFailed, 20109, BOTH, "Open bootcode file failed")
X(OpenComPortFailed, 20110, BOTH, "Open Com Port failed")
X(SRecordError, 20111, BOTH, "Error in Srecord file")
X(AckTimeout, 20113, BOTH, "Timeout while waiting for ACK")
X(OpenFirmwareFailed, 20114, KM, "Open firmware file failed")
X(BaudRateSetWrong, 20121, BOTH, "FL0 Baudrate set wrong")
X(SyncFailed, 20122, BOTH, "FL0 Sync failed")
X(DownloadFailed, 20123, BOTH, "FL0 Download failed")
X(NotInBootstrapMode, 20124, KM, "Radio not in Bootstrap mode")
X(BootcodeVerifyFailed, 20125, KM, "FL0 Bootcode verify failed")
X(DownloadingBootcode, 20127, KM, "Downloading Bootcode...")
X(DownloadingFirmware, 20128, KM, "Downloading Firmware...")
X(ErasingFlash, 20129, KM, "Erasing Flash ROM...")
X(Ready, 20134, PS, "Ready!")
X(ResettingRadio, 20135, BOTH, "Resetting radio...")
X(UpgradeInstructions, 20140, KM,
  "To flash the connected radio set the flash adapter switch to ON, then connect your radio "
  "to the power supply and turn the radio on. Press the START UPGRADE button to begin the "
  "flash procedure.")
X(CheckingRadioData, 20143, BOTH, "Checking radio data...")
X(WritingEeprom, 20144, BOTH, "Writing EEPROM...")
X(WritingRadioData, 20145, BOTH, "Writing radio specific data...")
X(UpgradeFailed, 20146, KM, "An error occured during the upgrade process.")
// 15 blanks at the end, as the program has always shown it.
X(NoResponseOrUnsupported, 20147, PS, "No response from radio or not supported radio type.               ")
// The closing box of a codeplug update whose reset worked after a step failed.
X(CodeplugIncomplete, 20148, PS,
  "The codeplug was not completely written.\nThe radio was reset; check the connection and write the "
  "codeplug again.")
X(OpenEepromFileFailed, 20152, PS, "Open EEPROM-data file failed.")
X(UpgradeDone, 20154, KM,
  "Upgrade Successfully done!\nSet the flash adapter switch to OFF and turn the radio OFF and "
  "then ON again.")
// The safety steps around a codeplug write: backup, verify, reading a
// codeplug into a file. %s is filled in by ShowMessageWith.
X(ReadingEeprom, 20160, PS, "Reading EEPROM...")
X(SavingBackup, 20161, PS, "Saving a backup of the EEPROM...")
X(VerifyingEeprom, 20162, PS, "Verifying EEPROM...")
X(VerifyFailedAt, 20163, PS, "Verify failed at EEPROM address %s.")
X(BackupUnreadable, 20164, PS, "The backup of the EEPROM could not be read. Nothing was written.")
X(BackupNotSaved, 20165, PS, "The backup of the EEPROM could not be saved in %s. Nothing was written.")
X(ReadyBackupSaved, 20166, PS, "Ready!\nThe EEPROM as it was before the write is saved in %s")
X(CodeplugReadSaved, 20167, PS, "The codeplug was read from the radio and saved in %s")
X(CodeplugNotRead, 20168, PS, "The codeplug could not be read from the radio.")
X(CodeplugFileNotWritten, 20169, PS, "The codeplug file %s could not be written.")
// The desktop programs' "Save line trace…" command.
X(NoLineTrace, 20170, BOTH, "No job has run yet: there is no line trace to save.")
X(LineTraceNotSaved, 20171, BOTH, "The line trace could not be saved in %s.")
// CodeplugIncomplete for a run that had saved a backup.
X(CodeplugIncompleteWithBackup, 20172, PS,
  "The codeplug was not completely written.\nThe radio was reset. The EEPROM as it was before the write is "
  "saved in %s: write that file to put it back.")
X(RegionSuperVoruna, 20200, PS, "Super Voruna")
X(RegionNorthAmerica, 20201, PS, "North America")
X(RegionLatinAmerica, 20202, PS, "Latin America")
X(RegionEmea, 20203, PS, "EMEA")
X(RegionAsia, 20204, PS, "Asia")
X(RegionNone, 20205, PS, "No Region defined")
// Texts the programs have added since; their ids follow the table's.
X(ConnectionLost, 20210, BOTH, "The connection to the radio was lost (the serial device disappeared).")
X(BootcodeTooLarge, 20211, KM, "The bootcode file is larger than 5000 bytes.")
// The upgrade's closing detail (see 20223 on) when no flash loader has
// answered: the port did not open at the flash rate, or nothing answered
// the erase (the command line's and the desktop's ways to go on).
X(StagePortNotOpened, 20217, KM,
  "Stage: opening %s at %s Bd for the erase. The port did not open: the erase was not sent.")
X(NothingAnswersSkipOption, 20218, KM,
  "Nothing answers on %s at %s Bd: no flash loader answered the erase. Check the cable, that the flash adapter "
  "switch is ON and that the radio has power and is on. A radio in bootstrap mode needs the bootcode: upgrade "
  "it without --skip-bootcode. A flash loader at another rate: give that rate with --rate (kindlemark-cli ports "
  "--probe finds it).")
X(NothingAnswersSkipBox, 20219, KM,
  "Nothing answers on %s at %s Bd: no flash loader answered the erase. Check the cable, that the flash adapter "
  "switch is ON and that the radio has power and is on. A radio in bootstrap mode needs the bootcode: start the "
  "upgrade with \"The flash loader already runs (skip the bootcode)\" cleared. A flash loader at another rate: "
  "choose that flash rate in the Configuration dialog.")
// The upgrade's own checks of its files, and the detail of its closing
// error box: where it stopped and how to go on.
X(SampleLoaderRefused, 20220, KM,
  "The bootcode file %s is a sample loader for the simulated radio, not a loader for a real radio. It was "
  "not sent.\nPut the radio's own loader files (ldr19.mot, ldr38.mot, ldr115.mot) in the program's folder "
  "(on Linux also share/kindlemark/bootcode of the installation); kindlemark-cli also takes their folder with "
  "--bootcode-dir.")
X(FirmwareWithoutData, 20221, KM,
  "The firmware file %s holds no data records: there is nothing to write into the radio.")
X(FirmwareChanged, 20222, KM,
  "The firmware file %s changed while the upgrade was reading it: what was checked is not what was written.")
X(StagePreparing, 20223, KM, "Stage: preparing the upgrade (files and port). Nothing was sent to the radio.")
X(StageBootcode, 20224, KM,
  "Stage: bootcode download (2400 Bd) and start of the flash loader (%s Bd). Switch the radio off, start it "
  "in bootstrap mode again, then start the upgrade again.")
X(StageErasing, 20225, KM, "Stage: erasing the flash ROM.")
X(StageWriting, 20226, KM, "Stage: writing record %s of %s (address %s).")
X(StageResetting, 20227, KM, "Stage: resetting the radio; the firmware was written.")
X(LoaderRunsSkipOption, 20228, KM,
  "The flash loader still runs in the radio: run the upgrade again with --skip-bootcode to continue from the "
  "erase.")
X(LoaderRunsSkipBox, 20229, KM,
  "The flash loader still runs in the radio: start the upgrade again with \"The flash loader already runs "
  "(skip the bootcode)\" ticked to continue from the erase.")
// The codeplug write: a file saved from another radio, closing boxes that
// name the backup, a backup the radio does not allow, an empty file.
X(OtherRadioQuestion, 20230, PS,
  "The codeplug file was saved from the radio with serial number %s, but the connected radio has serial "
  "number %s.\nWriting it copies that radio's own data (serial number, ESN, tuning) into this one.\nWrite it "
  "into this radio all the same?")
X(OtherRadioRefused, 20231, PS,
  "The codeplug file was saved from the radio with serial number %s, but the connected radio has serial "
  "number %s. Nothing was written.\nTo write it into this radio all the same: plugsmith-cli write "
  "--allow-other-radio, or answer Yes when Plugsmith asks.")
X(OtherRadioAllowed, 20232, PS,
  "The codeplug file was saved from the radio with serial number %s; it is written into the connected radio, "
  "serial number %s, as asked.")
// NoResponseOrUnsupported for a run that had saved a backup.
X(NoResetWithBackup, 20233, PS,
  "No response from radio or not supported radio type.\nThe EEPROM as it was before the write is saved in %s: "
  "writing that file puts it back.")
X(BackupReadsRefused, 20234, PS,
  "The radio does not allow its EEPROM to be read, so no backup could be saved. Nothing was written.\nTo write "
  "the codeplug without a backup: plugsmith-cli write --no-backup, or clear \"Save a backup of the EEPROM "
  "before writing\" in Plugsmith.")
X(CodeplugEmpty, 20235, PS, "The codeplug file %s holds no data. Nothing was written.")
X(NeitherRadioKnown, 20236, PS,
  "The codeplug file was saved from a radio that does not tell its serial number, and neither does the connected "
  "radio: whether it is the same radio cannot be told. The file is written.")
// OtherRadioRefused after the user answered No to OtherRadioQuestion.
X(OtherRadioDeclined, 20237, PS,
  "The codeplug file was saved from the radio with serial number %s, not from the connected radio (serial number "
  "%s). As answered, nothing was written.")
// The closing box of a run that had saved a backup, failed after its first
// write, and whose reset the radio did not answer at all.
X(NoAnswerPartlyWritten, 20238, PS,
  "No response from radio: the codeplug may be only partly written.\nThe EEPROM as it was before the write is "
  "saved in %s: write that file to put it back.")
// An interrupted job (Ctrl+C, SIGTERM): said before the closing box of
// its failure; the upgrade adds where it left the radio.
X(Interrupted, 20240, BOTH, "Interrupted: the job was stopped after the request on the line.")
X(StoppedAfterErase, 20241, KM,
  "The flash ROM is erased and the flash loader still runs in the radio: upgrade again with "
  "--skip-bootcode to continue from the erase.")
X(StoppedBeforeErase, 20242, KM,
  "The flash ROM was not erased and the flash loader runs in the radio: upgrade again with "
  "--skip-bootcode, or turn the radio off and on again to keep its firmware.")
X(StoppedInBootcode, 20243, KM, "The flash ROM was not erased: turn the radio off and on again, then upgrade again.")
X(StoppedBeforeWrite, 20244, PS, "Nothing was written into the radio.")
X(StoppedBeforeLoaderAnswered, 20245, KM,
  "The job was stopped before a flash loader answered: no erase of the flash ROM was acknowledged.")
// The desktop's words for 20220, 20234, 20241, 20242 and 20231: the window's own
// controls, never a command line's options.
X(SampleLoaderRefusedBox, 20246, KM,
  "The bootcode file %s is a sample loader for the simulated radio, not a loader for a real radio. It was "
  "not sent.\nPut the radio's own loader files (ldr19.mot, ldr38.mot, ldr115.mot) in the program's folder "
  "(on Linux also share/kindlemark/bootcode of the installation).")
X(BackupReadsRefusedBox, 20247, PS,
  "The radio does not allow its EEPROM to be read, so no backup could be saved. Nothing was written.\nTo write "
  "the codeplug without a backup: clear \"Save a backup of the EEPROM before writing\" in the Codeplug Update "
  "window.")
X(StoppedAfterEraseBox, 20248, KM,
  "The flash ROM is erased and the flash loader still runs in the radio: start the upgrade again with \"The "
  "flash loader already runs (skip the bootcode)\" ticked to continue from the erase.")
X(StoppedBeforeEraseBox, 20249, KM,
  "The flash ROM was not erased and the flash loader runs in the radio: start the upgrade again with \"The "
  "flash loader already runs (skip the bootcode)\" ticked, or turn the radio off and on again to keep its "
  "firmware.")
// OtherRadioRefused where the desktop could not ask (a radio of several).
X(OtherRadioRefusedBox, 20250, PS,
  "The codeplug file was saved from the radio with serial number %s, but the connected radio has serial "
  "number %s. Nothing was written.\nTo write it into this radio all the same: write it into this radio alone "
  "with Program Codeplug, and answer Yes when Plugsmith asks.")
X(JobStillRunning, 20260, BOTH, "A job is running: wait for it to end.")
// A job that threw: what the exception says.
X(JobError, 20261, BOTH, "%s")
// Warnings (MSG_WARNING): what went wrong around a job, not the job itself.
X(ServiceLogNotWritten, 20262, BOTH, "The service log was not written: %s")
// The second %s is ": " and the reason, or nothing when none is known.
X(LineTraceIncomplete, 20263, BOTH, "The line trace %s is incomplete%s")
// A desktop job asked for with no port set (where the settings are, the
// probed ports).
X(NoPortSet, 20280, BOTH,
  "No serial port is set in %s, and none of %s opens.\nChoose the port in the Configuration dialog "
  "(Configuration in the menu bar).")
// Finding the radio among the serial ports (--port auto, Find radio).
X(NoRadioFound, 20300, BOTH, "No radio answers on any serial port. Turn the radio on, check the cable, then try again.")
X(RadioOnSeveralPorts, 20301, BOTH, "A radio answers on more than one serial port: %s.")
X(RadioFoundOn, 20302, BOTH, "A radio answers on %s.")
// How Kindlemark's upgrade takes a radio it found: in bootstrap mode or in
// its flash loader, never in normal mode, at the loader's own rate.
X(RadioInNormalMode, 20303, KM,
  "The radio on %s answers in normal mode: it cannot be upgraded so. Set the flash adapter switch to ON and turn "
  "the radio off and on again, so that it starts in bootstrap mode, then upgrade again.")
X(BootstrapNotLoader, 20304, KM,
  "The radio on %s waits in bootstrap mode: no flash loader runs in it yet, so it cannot begin with the erase. "
  "Upgrade it without --skip-bootcode: the bootcode goes first.")
X(LoaderRateDiffers, 20305, KM,
  "The flash loader on %s answers at %s Bd, but --rate asks for %s Bd. Give --rate %s, or leave --rate out: the "
  "upgrade then runs at the loader's rate.")
X(LoaderRunsBootcodeSkipped, 20306, KM,
  "The flash loader already runs on %s at %s Bd: the bootcode is skipped, the upgrade begins with the erase.")
// A radio in bootstrap mode gives one break, as it is switched on: what
// the upgrade says when none came, what a look at the port that took it
// says, and how the upgrade then waits for the next one.
X(NotInBootstrapModeDetail, 20307, KM,
  "No break came from the radio on %s. A radio in bootstrap mode gives it once, as it is switched on. Switch "
  "the radio off, set the flash adapter switch to ON, then switch the radio on and start the upgrade again at "
  "once.")
X(BootstrapBreakTaken, 20308, BOTH,
  "its break was taken by this look: switch the radio off, then on again just before the upgrade starts")
X(WaitingForBootstrapBreak, 20309, KM,
  "Switch the radio off, then on again (flash adapter switch ON): waiting for its break...")
X(AwaitBreakOnFoundRadio, 20310, KM,
  "The radio on %s waits in bootstrap mode, but the search took the one break it gives as it is switched on: "
  "the upgrade waits on %s for the radio to be switched off and on again.")
// The Plugsmith window that programs several radios at once.
X(SeveralStillRunning, 20380, PS, "Radios are still being programmed. Stop every job and close the window?")
// The counts come with their nouns (CountOf): "2 of 3 ports", "1 of 1 port".
X(RadiosAnswer, 20381, PS, "A radio answers on %s of %s.")
X(SeveralRadiosDone, 20382, PS, "%s of %s programmed.")
// The Kindlemark window that upgrades several radios at once.
X(SeveralUpgradesRunning, 20383, KM, "Radios are still being upgraded. Stop every job and close the window?")
X(RadiosToUpgradeAnswer, 20384, KM, "A radio in bootstrap mode or in its flash loader answers on %s of %s.")
X(SeveralRadiosUpgraded, 20385, KM, "%s of %s upgraded.")
// The service history window of both programs.
X(HistoryNotExported, 20390, BOTH, "The service history could not be exported to %s.")
// The command lines' errors before a job runs: a bad option, a combination
// of options that does not go together, a file an option names. Shown as
// "Error: ..." on standard error, as "message" lines with --json.
X(SimSettingsRefused, 20400, BOTH, "--sim: %s")
X(NoPortForCommandLine, 20401, BOTH,
  "No serial port is set in %s, and none of %s opens.\nGive the port with --port PORT (for example --port %s, or "
  "--port sim for the built-in simulated radio), or choose it in the Configuration dialog of the desktop program "
  "%s.")
X(SeveralPortsOnlyFor, 20402, BOTH, "several --port options, and --ports, are for %s, without --trace")
X(AutoAmongSeveralPorts, 20403, BOTH,
  "--port auto takes the one port where a radio answers; name the ports of several radios one by one, or give "
  "--ports auto for every port where a radio answers")
X(PortGivenTwice, 20404, BOTH, "--port %s is given twice")
X(SamePortTwice, 20405, BOTH, "--port %s and --port %s are the same port")
// The option (--port, --ports) and why nothing was taken; the detail lists
// every port probed and what answered on it.
X(AutoChoseNothing, 20406, BOTH, "%s auto: %s\nNothing was changed. The ports:")
// The file, then ": " and why it cannot be written when that is known.
X(TraceNotWritten, 20407, BOTH, "--trace: cannot write %s%s")
X(HistoryFormsClash, 20408, BOTH, "history: --json and --csv do not go together")
X(HistoryDateInvalid, 20409, BOTH, "history: --since \"%s\" is not a date; give it as YYYY-MM-DD")
X(SizeOfUnreadable, 20410, PS, "--size-of: %s")
X(SizeOfEmpty, 20411, PS, "--size-of: %s holds no data")
X(ReadSizeMissing, 20412, PS,
  "read: say how much to read: --size N, or --size-of CODEPLUG for the size of the codeplug about to be written")
X(RegionalIdUnknown, 20413, PS, "unknown Regional ID \"%s\" (use 0 to 4, 255 or a region name)")

  ; The Uninstall entry's other values: a silent uninstall, the folder and
  ; the size of the installation in KiB (the core section's files).
  WriteRegStr SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall\radiotools" "QuietUninstallString" "$\"$INSTDIR\Uninstall.exe$\" /S"
  WriteRegStr SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall\radiotools" "InstallLocation" "$INSTDIR"
  SectionGetSize 0 $0
  WriteRegDWORD SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall\radiotools" "EstimatedSize" $0

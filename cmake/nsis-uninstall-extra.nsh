  ; The installation's key, Software\radiotools\radiotools, which cpack's
  ; uninstaller removes further down, goes here already, so that the vendor's
  ; key above it goes too when nothing else is in it.
  DeleteRegKey SHCTX "Software\radiotools\radiotools"
  DeleteRegKey /ifempty SHCTX "Software\radiotools"

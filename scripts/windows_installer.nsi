; The Windows installer of Kestrune, made by Debian's nsis (makensis) from
; the package folder that scripts/package_win64.sh fills. It installs for the
; current user (no administrator rights), adds a Start menu entry and makes
; the program the handler of kestrune:// links.
;   makensis -DPACKAGE_DIR=<folder with kestrune.exe> -DOUT_FILE=<setup.exe> windows_installer.nsi
Unicode true
; A 64-bit installer for the 64-bit program (and for Wine without 32-bit support).
Target amd64-unicode
!ifndef PACKAGE_DIR
  !error "PACKAGE_DIR is not set"
!endif
!ifndef OUT_FILE
  !define OUT_FILE "kestrune-setup.exe"
!endif

Name "Kestrune"
OutFile "${OUT_FILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Kestrune"
SetCompressor /SOLID lzma

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Kestrune"
  SetOutPath "$INSTDIR"
  File /r "${PACKAGE_DIR}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Kestrune.lnk" "$INSTDIR\kestrune.exe"
  ; kestrune:// join links open the installed program with the link as its argument.
  WriteRegStr HKCU "Software\Classes\kestrune" "" "URL:Kestrune"
  WriteRegStr HKCU "Software\Classes\kestrune" "URL Protocol" ""
  WriteRegStr HKCU "Software\Classes\kestrune\DefaultIcon" "" "$INSTDIR\kestrune.exe,0"
  WriteRegStr HKCU "Software\Classes\kestrune\shell\open\command" "" '"$INSTDIR\kestrune.exe" "%1"'
  WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrune" "DisplayName" "Kestrune"
  WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrune" "UninstallString" '"$INSTDIR\uninstall.exe"'
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Kestrune.lnk"
  DeleteRegKey HKCU "Software\Classes\kestrune"
  DeleteRegKey HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrune"
  RMDir /r "$INSTDIR"
SectionEnd

; The Windows installer of precos (scripts/windows, step installer):
;   makensis -DVERSION=1.0.0 -DDIST=<build-windows/dist> -DOUTFILE=<...setup.exe> -DICON=<precos.ico> precos.nsi
; Installs into Program Files\precos the program and what it loads (Qt, its
; plugins and Portuguese texts, GCC's runtime, the Firebird client with its
; messages file and zlib1.dll for its wire compression), a Start-menu entry, and an uninstaller that removes them
; and nothing else: settings, reports, journals and the log stay in
; %LOCALAPPDATA%\precos. "/S" installs and uninstalls without a question.
; A 64-bit installer, as the program: it runs where the program can.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

Name "precos ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\precos"
InstallDirRegKey HKLM "Software\precos" "InstallDir"
ShowInstDetails show
ShowUninstDetails show

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\precos"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "precos"
  SetOutPath "$INSTDIR"
  File /r "${DIST}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start menu of every user: the program is installed for all of them.
  SetShellVarContext all
  CreateShortCut "$SMPROGRAMS\precos.lnk" "$INSTDIR\precos.exe" "" "$INSTDIR\precos.exe" 0

  WriteRegStr HKLM "Software\precos" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "precos"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\precos.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Only the installation folder: the users' settings, reports and journals
  ; live in their own %LOCALAPPDATA%\precos.
  RMDir /r "$INSTDIR"
  SetShellVarContext all
  Delete "$SMPROGRAMS\precos.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\precos"
SectionEnd

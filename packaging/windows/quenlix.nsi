; The Windows installer: the window (quenlix.exe) and the console converter (quenlix-convert.exe),
; the Windows README and the licence, a Start-menu entry for the window, "Open with Quenlix" for
; .spe files and an uninstaller registered in Apps & Features.
;
; It installs for the current user only, into %LOCALAPPDATA%\Programs\Quenlix, with every key
; under HKEY_CURRENT_USER: it needs no administrator rights, which users of a lab's measuring PC
; often lack, and the window keeps its settings per user anyway (HKCU\Software\<organisation>\
; Quenlix). Both programs are single 64-bit files, so the installer is a 64-bit program too.
;
; Built by scripts/windows-installer.sh, which defines on makensis's command line:
;   NAME, ORGANIZATION, VERSION  as set once in CMakeLists.txt (VERSION is x.y.z)
;   STAGE    a folder holding quenlix.exe, quenlix-convert.exe, README.txt and LICENSE.txt
;   OUTFILE  the installer to write
; Silent: setup.exe /S [/D=FOLDER], uninstall.exe /S.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Integration.nsh

!define PROGID "${ORGANIZATION}.${NAME}.spe"
!define CLASSES "Software\Classes"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
; A second installation goes where the first one is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetOverwrite on

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\quenlix.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first language is the one used where Windows speaks neither.
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "English"

LangString SpeTypeName ${LANG_GERMAN} "SPE-Spektrum"
LangString SpeTypeName ${LANG_ENGLISH} "SPE spectrum"
LangString OpenVerb ${LANG_GERMAN} "Mit ${NAME} öffnen"
LangString OpenVerb ${LANG_ENGLISH} "Open with ${NAME}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} ProductName "${NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} CompanyName "${ORGANIZATION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} FileDescription "${NAME} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} FileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} ProductVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} LegalCopyright "MIT License"

Section
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}/quenlix.exe"
  File "${STAGE}/quenlix-convert.exe"
  File "${STAGE}/README.txt"
  File "${STAGE}/LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\quenlix.exe"

  ; The file type of our own, whose "open" passes the file to the window, which adds it to its list.
  WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "$(SpeTypeName)"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\quenlix.exe,0"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open" "" "$(OpenVerb)"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\quenlix.exe" "%1"'
  ; Offered under "Open with" in any case; the default for .spe only where no other program is.
  WriteRegNone HKCU "${CLASSES}\.spe\OpenWithProgids" "${PROGID}"
  Call SpeDefault
  ${If} $0 == ""
  ${OrIf} $0 == "${PROGID}"
    WriteRegStr HKCU "${CLASSES}\.spe" "" "${PROGID}"
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${ORGANIZATION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quenlix.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ${NotifyShell_AssocChanged}
SectionEnd

; $0: the program .spe files open with now. The user's own classes first, then the merged view,
; which also holds what an installation for all users set.
Function SpeDefault
  ReadRegStr $0 HKCU "${CLASSES}\.spe" ""
  ${If} $0 == ""
    ReadRegStr $0 HKCR ".spe" ""
  ${EndIf}
FunctionEnd

; Removes what the installer put there and nothing else: files the user added to the folder keep
; it, and of .spe only our entry goes; a default another program set stays.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${NAME}.lnk"

  DeleteRegKey HKCU "${CLASSES}\${PROGID}"
  DeleteRegValue HKCU "${CLASSES}\.spe\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifnosubkeys /ifnovalues HKCU "${CLASSES}\.spe\OpenWithProgids"
  ReadRegStr $0 HKCU "${CLASSES}\.spe" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue HKCU "${CLASSES}\.spe" ""
  ${EndIf}
  DeleteRegKey /ifnosubkeys /ifnovalues HKCU "${CLASSES}\.spe"

  Delete "$INSTDIR\quenlix.exe"
  Delete "$INSTDIR\quenlix-convert.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${NotifyShell_AssocChanged}
SectionEnd

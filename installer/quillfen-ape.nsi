; The Windows installer: one 32-bit program for 32- and 64-bit Windows, per machine. On 64-bit
; Windows the 64-bit module and the tools go to the 64-bit Program Files and the 32-bit module to
; the 32-bit one; on 32-bit Windows the 32-bit module and tools go to Program Files. Each module
; registers itself (DllRegisterServer) in its own registry view: the module knows its keys, this
; script only calls it.
; A module in use (Explorer holds the property handler, a surrogate the thumbnail handler, a
; player the filter) can be neither overwritten nor deleted, but it can be renamed. So every
; file is first written beside its place (NAME.new); then each installed file is renamed aside
; (NAME.old1, or the next free number) and the new one takes its name; only then does the earlier
; version unregister itself (from where it now is) and the new one register. A step that fails
; puts the earlier files back and registers them again, or, when there were none or that fails
; too, removes everything: never a mixture. What was renamed aside is deleted at once where
; nothing holds it, and at the next restart otherwise; the installer and the uninstaller then
; say that a restart is needed and offer it, or, run silently (/S), exit with 3010.
; scripts/package.sh builds it with
;   makensis -DVERSION=X.Y.Z -DSTAGE=DIR -DOUTFILE=FILE quillfen-ape.nsi
; where DIR holds x86/ and x64/, each with QuillfenAPEDec.ax, apedec.exe and apeplay.exe, and
; LICENSE.txt (the licence with Windows line ends), shown first and installed beside the tools.
Unicode true
; -DSIGN_COMMAND=PROGRAM signs the uninstaller this makes (PROGRAM FILE signs FILE in place)
; before it is packed in; scripts/package.sh --sign signs the rest.
!ifdef SIGN_COMMAND
  !uninstfinalize '"${SIGN_COMMAND}" "%1"'
!endif
; -DUNCOMPRESSED leaves the data as it is, so that a test can read the compiled messages.
!ifdef UNCOMPRESSED
  SetCompress off
!else
  SetCompressor /SOLID lzma
!endif
RequestExecutionLevel admin
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define PRODUCT "Quillfen APE DirectShow Filter"
!define PUBLISHER "Quillfen"
!define FOLDER "Quillfen APE"
!define MODULE "QuillfenAPEDec.ax"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuillfenAPE"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 the Quillfen APE authors"

LicenseData "${STAGE}/LICENSE.txt"
LicenseText "${PRODUCT} is released under the BSD 3-Clause licence:" "Next >"
Page license
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var Folder32 ; the 32-bit module's folder ($INSTDIR itself on 32-bit Windows)
Var Message  ; why an install failed
Var Failed   ; 1 once a step of the install failed
Var Earlier  ; 1 when an earlier version (or the same) is installed
Var Unregistered ; 1 once the earlier version took its keys away
; Where each installed file went when it was renamed aside, "" where there was none: the 64-bit
; module (the only module on 32-bit Windows), apedec, apeplay, the licence, the uninstaller, and
; the 32-bit module on 64-bit Windows.
Var Aside0
Var Aside1
Var Aside2
Var Aside3
Var Aside4
Var Aside5

; What the installer and the uninstaller ask when a program still holds a file of ours.
!define RESTART_INSTALL "${PRODUCT} ${VERSION} is installed. A program that is still using \
the earlier version keeps it until it closes; its files are removed when Windows restarts. \
Restart now?"
!define RESTART_UNINSTALL "${PRODUCT} is removed. A program that is still using it keeps it \
until it closes; its files are removed when Windows restarts. Restart now?"
!define EXIT_RESTART 3010 ; done, a restart is needed (ERROR_SUCCESS_REBOOT_REQUIRED)

; The folders, and the uninstall entry in the 64-bit view where there is one.
!macro Folders
  ${If} ${RunningX64}
    SetRegView 64
    StrCpy $INSTDIR "$PROGRAMFILES64\${FOLDER}"
    StrCpy $Folder32 "$PROGRAMFILES32\${FOLDER}"
  ${Else}
    StrCpy $INSTDIR "$PROGRAMFILES\${FOLDER}"
    StrCpy $Folder32 "$INSTDIR"
  ${EndIf}
!macroend

; Registers (or with /u unregisters) the 64-bit module MODULE through the 64-bit regsvr32; $0
; is its exit code.
!macro Regsvr32 options module
  ${DisableX64FSRedirection}
  ExecWait '"$SYSDIR\regsvr32.exe" /s ${options} "${module}"' $0
  ${EnableX64FSRedirection}
!macroend

; MACRO FILE ASIDE for each file that the install puts in place (ASIDE: where the installed one
; went).
!macro EachFile macro
  !insertmacro ${macro} "$INSTDIR\${MODULE}" $Aside0
  !insertmacro ${macro} "$INSTDIR\apedec.exe" $Aside1
  !insertmacro ${macro} "$INSTDIR\apeplay.exe" $Aside2
  !insertmacro ${macro} "$INSTDIR\LICENSE.txt" $Aside3
  !insertmacro ${macro} "$INSTDIR\uninstall.exe" $Aside4
  ${If} ${RunningX64}
    !insertmacro ${macro} "$Folder32\${MODULE}" $Aside5
  ${EndIf}
!macroend

; What both the installer and the uninstaller do: unregister the modules that are there, and
; remove every file and the uninstall entry. A file that a program holds is deleted at the next
; restart, and so are its folder and what an earlier upgrade renamed aside.
!macro Removal un
  Function ${un}Unregister
    ${If} ${FileExists} "$Folder32\${MODULE}"
      UnRegDLL "$Folder32\${MODULE}"
    ${EndIf}
    ${If} ${RunningX64}
    ${AndIf} ${FileExists} "$INSTDIR\${MODULE}"
      !insertmacro Regsvr32 /u "$INSTDIR\${MODULE}"
    ${EndIf}
  FunctionEnd

  ; A name beside the file on the stack that nothing has (FILE.old1, FILE.old2...: a file
  ; renamed aside earlier may still wait for the restart), left on the stack.
  Function ${un}AsideName
    Exch $R0
    Push $R1
    Push $R2
    StrCpy $R2 1
    ${Do}
      StrCpy $R1 "$R0.old$R2"
      Delete "$R1" ; one that nothing holds any more goes now
      ${IfNot} ${FileExists} "$R1"
        ${Break}
      ${EndIf}
      IntOp $R2 $R2 + 1
    ${Loop}
    StrCpy $R0 $R1
    Pop $R2
    Pop $R1
    Exch $R0
  FunctionEnd

  ; The file on the stack deleted; one that a program holds is renamed aside and deleted at the
  ; next restart (under its own name it would take with it a file installed again before).
  Function ${un}RemoveFile
    Exch $R0
    Delete "$R0"
    ${If} ${FileExists} "$R0"
      Push "$R0"
      Call ${un}AsideName
      Pop $R1
      ClearErrors
      Rename "$R0" "$R1"
      ${If} ${Errors}
        StrCpy $R1 "$R0"
      ${EndIf}
      Delete /REBOOTOK "$R1"
    ${EndIf}
    Pop $R0
  FunctionEnd

  Function ${un}RemoveAll
    SetOutPath "$TEMP" ; a folder that is the working folder cannot be removed
    Call ${un}Unregister
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Push "$Folder32\${MODULE}"
    Call ${un}RemoveFile
    Delete /REBOOTOK "$Folder32\${MODULE}.old*"
    RMDir /REBOOTOK "$Folder32"
    Push "$INSTDIR\${MODULE}"
    Call ${un}RemoveFile
    Push "$INSTDIR\apedec.exe"
    Call ${un}RemoveFile
    Push "$INSTDIR\apeplay.exe"
    Call ${un}RemoveFile
    Push "$INSTDIR\LICENSE.txt"
    Call ${un}RemoveFile
    Push "$INSTDIR\uninstall.exe"
    Call ${un}RemoveFile
    Delete /REBOOTOK "$INSTDIR\*.old*"
    RMDir /REBOOTOK "$INSTDIR"
  FunctionEnd

  ; A restart that is needed: asked for, or, silently, the exit code says so.
  Function ${un}OfferRestart
    ${If} ${RebootFlag}
      ${If} ${Silent}
        SetErrorLevel ${EXIT_RESTART}
      ${Else}
        !if "${un}" == "un."
          MessageBox MB_YESNO|MB_ICONQUESTION "${RESTART_UNINSTALL}" IDNO +2
        !else
          MessageBox MB_YESNO|MB_ICONQUESTION "${RESTART_INSTALL}" IDNO +2
        !endif
        Reboot
      ${EndIf}
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro Removal ""
!insertmacro Removal "un."

; Every file of this version written beside its place as NAME.new; $Failed 1 when one could not
; be.
Function WriteBeside
  SetOverwrite try
  CreateDirectory "$INSTDIR"
  ClearErrors
  ${If} ${RunningX64}
    File "/oname=$INSTDIR\${MODULE}.new" "${STAGE}/x64/${MODULE}"
    File "/oname=$INSTDIR\apedec.exe.new" "${STAGE}/x64/apedec.exe"
    File "/oname=$INSTDIR\apeplay.exe.new" "${STAGE}/x64/apeplay.exe"
    CreateDirectory "$Folder32"
    File "/oname=$Folder32\${MODULE}.new" "${STAGE}/x86/${MODULE}"
  ${Else}
    File "/oname=$INSTDIR\${MODULE}.new" "${STAGE}/x86/${MODULE}"
    File "/oname=$INSTDIR\apedec.exe.new" "${STAGE}/x86/apedec.exe"
    File "/oname=$INSTDIR\apeplay.exe.new" "${STAGE}/x86/apeplay.exe"
  ${EndIf}
  File "/oname=$INSTDIR\LICENSE.txt.new" "${STAGE}/LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe.new"
  ${If} ${Errors}
    StrCpy $Failed 1
  ${EndIf}
FunctionEnd

; FILE.new takes the place of FILE, which goes aside (to ASIDE) when it is there.
!macro PutInPlace file aside
  StrCpy ${aside} ""
  ${If} $Failed == 0
    ${If} ${FileExists} "${file}"
      Push "${file}"
      Call AsideName
      Pop ${aside}
      ClearErrors
      Rename "${file}" "${aside}"
      ${If} ${Errors}
        StrCpy ${aside} ""
        StrCpy $Failed 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $Failed == 0
    ClearErrors
    Rename "${file}.new" "${file}"
    ${If} ${Errors}
      StrCpy $Failed 1
    ${EndIf}
  ${EndIf}
!macroend

; The earlier file back in its place where one went aside; what this version wrote goes.
!macro PutBack file aside
  Delete "${file}.new"
  ${If} ${aside} != ""
  ${AndIf} ${FileExists} "${aside}"
    Delete "${file}"
    ${If} ${FileExists} "${file}" ; a program started meanwhile holds it
      Rename "${file}" "${file}.new"
      Delete /REBOOTOK "${file}.new"
    ${EndIf}
    Rename "${aside}" "${file}"
    StrCpy ${aside} ""
  ${EndIf}
!macroend

; What went aside is deleted: now, or at the next restart where a program holds it.
!macro DeleteAside file aside
  ${If} ${aside} != ""
    Delete /REBOOTOK "${aside}"
  ${EndIf}
!macroend

; The earlier version's modules, renamed aside, take their keys away.
Function UnregisterAside
  ${If} ${RunningX64}
    ${If} $Aside5 != ""
      UnRegDLL "$Aside5"
    ${EndIf}
    ${If} $Aside0 != ""
      !insertmacro Regsvr32 /u "$Aside0"
    ${EndIf}
  ${ElseIf} $Aside0 != ""
    UnRegDLL "$Aside0"
  ${EndIf}
FunctionEnd

; Both modules in place register themselves; $Message says why when one could not.
Function Register
  StrCpy $Message ""
  ClearErrors
  RegDLL "$Folder32\${MODULE}"
  ${If} ${Errors}
    StrCpy $Message "The 32-bit module could not be registered."
  ${ElseIf} ${RunningX64}
    !insertmacro Regsvr32 "" "$INSTDIR\${MODULE}"
    ${If} $0 != 0
      StrCpy $Message "The 64-bit module could not be registered (regsvr32 exit code $0)."
    ${EndIf}
  ${EndIf}
FunctionEnd

; A step that failed: the earlier version back as it was, registered, or nothing at all; the
; install ends with TEXT.
!macro Failed text
  StrCpy $Message "${text}"
  !insertmacro EachFile PutBack
  ${If} $Earlier == 1
    StrCpy $0 ""
    ${If} $Unregistered == 1 ; the earlier version, back in its place, registers again
      StrCpy $1 $Message
      Call Register
      StrCpy $0 $Message
      StrCpy $Message $1
    ${EndIf}
    ${If} $0 == ""
      MessageBox MB_OK|MB_ICONSTOP "$Message The earlier version stays installed." /SD IDOK
      Abort "$Message"
    ${EndIf}
  ${EndIf}
  Call RemoveAll
  MessageBox MB_OK|MB_ICONSTOP "$Message Nothing was installed." /SD IDOK
  Abort "$Message"
!macroend

Function .onInit
  !insertmacro Folders
FunctionEnd

Function un.onInit
  !insertmacro Folders
FunctionEnd

Function .onInstSuccess
  Call OfferRestart
FunctionEnd

Function un.onUninstSuccess
  Call un.OfferRestart
FunctionEnd

Section
  SetShellVarContext all
  StrCpy $Failed 0
  StrCpy $Unregistered 0
  StrCpy $Earlier 0
  ${If} ${FileExists} "$Folder32\${MODULE}"
    StrCpy $Earlier 1
  ${EndIf}
  Call WriteBeside
  ${If} $Failed == 1
    !insertmacro Failed "The files could not be written."
  ${EndIf}
  !insertmacro EachFile PutInPlace
  ${If} $Failed == 1
    !insertmacro Failed "The installed files could not be replaced."
  ${EndIf}
  ; This version's files are in place: an installed version (older or the same) takes its keys
  ; away, and this one registers.
  Call UnregisterAside
  StrCpy $Unregistered 1
  Call Register
  ${If} $Message != ""
    Call Unregister
    !insertmacro Failed "$Message"
  ${EndIf}
  !insertmacro EachFile DeleteAside

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size in KiB of both folders (one on 32-bit Windows).
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  ${If} $Folder32 != $INSTDIR
    ${GetSize} "$Folder32" "/S=0K" $2 $3 $4
    IntOp $1 $1 + $2
  ${EndIf}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Section "Uninstall"
  Call un.RemoveAll
SectionEnd

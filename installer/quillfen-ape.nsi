; The Windows installer: one 32-bit program for 32- and 64-bit Windows, per machine. On 64-bit
; Windows the 64-bit module and the tools go to the 64-bit Program Files and the 32-bit module to
; the 32-bit one; on 32-bit Windows the 32-bit module and tools go to Program Files. Each module
; registers itself (DllRegisterServer) in its own registry view: the module knows its keys, this
; script only calls it. scripts/package.sh builds it with
;   makensis -DVERSION=X.Y.Z -DSTAGE=DIR -DOUTFILE=FILE quillfen-ape.nsi
; where DIR holds x86/ and x64/, each with QuillfenAPEDec.ax, apedec.exe and apeplay.exe, and
; LICENSE.txt (the licence with Windows line ends), shown first and installed beside the tools.
Unicode true
SetCompressor /SOLID lzma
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

; Registers (or with /u unregisters) the 64-bit module through the 64-bit regsvr32; $0 is its
; exit code.
!macro Regsvr32 options
  ${DisableX64FSRedirection}
  ExecWait '"$SYSDIR\regsvr32.exe" /s ${options} "$INSTDIR\${MODULE}"' $0
  ${EnableX64FSRedirection}
!macroend

; What both the installer and the uninstaller do: unregister the modules that are there, and
; remove every file and the uninstall entry.
!macro Removal un
  Function ${un}Unregister
    ${If} ${FileExists} "$Folder32\${MODULE}"
      UnRegDLL "$Folder32\${MODULE}"
    ${EndIf}
    ${If} ${RunningX64}
    ${AndIf} ${FileExists} "$INSTDIR\${MODULE}"
      !insertmacro Regsvr32 /u
    ${EndIf}
  FunctionEnd

  Function ${un}RemoveAll
    SetOutPath "$TEMP" ; a folder that is the working folder cannot be removed
    Call ${un}Unregister
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "$Folder32\${MODULE}"
    RMDir "$Folder32"
    Delete "$INSTDIR\${MODULE}"
    Delete "$INSTDIR\apedec.exe"
    Delete "$INSTDIR\apeplay.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
  FunctionEnd
!macroend
!insertmacro Removal ""
!insertmacro Removal "un."

; A registration that failed: nothing stays, and the install ends with the message (taken
; first: the removal runs regsvr32 again, which sets $0).
Var Message
!macro Failed text
  StrCpy $Message "${text}"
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

Section
  SetShellVarContext all
  ; An installed version (older or the same) leaves its keys first; its files are replaced.
  Call Unregister
  ${If} ${RunningX64}
    SetOutPath "$INSTDIR"
    File "${STAGE}/x64/${MODULE}"
    File "${STAGE}/x64/apedec.exe"
    File "${STAGE}/x64/apeplay.exe"
    File "${STAGE}/LICENSE.txt"
    SetOutPath "$Folder32"
    File "${STAGE}/x86/${MODULE}"
  ${Else}
    SetOutPath "$INSTDIR"
    File "${STAGE}/x86/${MODULE}"
    File "${STAGE}/x86/apedec.exe"
    File "${STAGE}/x86/apeplay.exe"
    File "${STAGE}/LICENSE.txt"
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ClearErrors
  RegDLL "$Folder32\${MODULE}"
  ${If} ${Errors}
    !insertmacro Failed "The 32-bit module could not be registered."
  ${EndIf}
  ${If} ${RunningX64}
    !insertmacro Regsvr32 ""
    ${If} $0 != 0
      !insertmacro Failed "The 64-bit module could not be registered (regsvr32 exit code $0)."
    ${EndIf}
  ${EndIf}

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

@echo off
rem Checks every DAT archive in a folder (the current one without an
rem argument) and extracts each sound one into a folder named after it
rem beside it, as a drop on kdat.exe does, but into that folder even when
rem it exists already. Ends with 1 when an archive was not extracted whole.
rem   extract-all.bat ["FOLDER"]
rem kdat.exe is taken from beside this file, or else from PATH.
setlocal EnableDelayedExpansion
set "KDAT=%~dp0kdat.exe"
if not exist "%KDAT%" set "KDAT=kdat"
if "%~1"=="" (set "FOLDER=.") else (set "FOLDER=%~1")
rem pushd sets ERRORLEVEL when it fails, but leaves it as it was otherwise.
ver >nul
pushd "%FOLDER%"
if errorlevel 1 exit /b 2
set "FAILED=0"
for %%A in (*.dat) do (
  "%KDAT%" test -q "%%A"
  if !ERRORLEVEL! EQU 0 (
    "%KDAT%" extract -q -C "%%~nA" "%%A"
    if !ERRORLEVEL! NEQ 0 set "FAILED=1"
  ) else (
    echo %%A was not extracted: kdat test ended with !ERRORLEVEL!
    set "FAILED=1"
  )
)
popd
exit /b %FAILED%

@echo off
rem Registers the event source "Zv Tarnwick" in the Application log, with
rem ZvTarnwick.exe as its message and category file, so that Event Viewer
rem shows the records readably. Run as an administrator, from the folder
rem that holds ZvTarnwick.exe, or pass the program's full path.
rem   register-event-source.cmd [path\to\ZvTarnwick.exe]
rem   register-event-source.cmd /remove
rem   register-event-source.cmd /?
setlocal
set "KEY=HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Zv Tarnwick"
if "%~1"=="/?" goto help
if /i "%~1"=="-h" goto help
if /i "%~1"=="/help" goto help
if /i "%~1"=="--help" goto help
if /i "%~1"=="/remove" (
    reg delete "%KEY%" /f >nul
    if errorlevel 1 exit /b 1
    echo Removed the event source "Zv Tarnwick".
    exit /b 0
)
rem A switch it does not know is no path: said, and nothing is changed.
set "FIRST=%~1."
if "%FIRST:~0,1%"=="/" goto unknown
if "%FIRST:~0,1%"=="-" goto unknown
set "PROGRAM=%~f1"
set "NAME=%~nx1"
if "%~1"=="" set "PROGRAM=%~dp0ZvTarnwick.exe"
if "%~1"=="" set "NAME=ZvTarnwick.exe"
rem The message file must be the program itself: a folder or another file
rem would be registered without a word and Event Viewer would show nothing.
if exist "%PROGRAM%\*" (
    echo "%PROGRAM%" is a folder, not the program ZvTarnwick.exe. 1>&2
    exit /b 2
)
if not exist "%PROGRAM%" (
    echo No program at "%PROGRAM%". 1>&2
    exit /b 2
)
if /i not "%NAME%"=="ZvTarnwick.exe" (
    echo "%PROGRAM%" is not the program ZvTarnwick.exe. 1>&2
    exit /b 2
)
reg add "%KEY%" /v EventMessageFile /t REG_EXPAND_SZ /d "%PROGRAM%" /f >nul
if errorlevel 1 exit /b 1
reg add "%KEY%" /v CategoryMessageFile /t REG_EXPAND_SZ /d "%PROGRAM%" /f >nul
if errorlevel 1 exit /b 1
reg add "%KEY%" /v CategoryCount /t REG_DWORD /d 1 /f >nul
if errorlevel 1 exit /b 1
reg add "%KEY%" /v TypesSupported /t REG_DWORD /d 7 /f >nul
if errorlevel 1 exit /b 1
echo Registered the event source "Zv Tarnwick" with "%PROGRAM%".
exit /b 0

:help
echo Registers the event source "Zv Tarnwick" of the Application log, with
echo ZvTarnwick.exe as its message file, so that Event Viewer shows its records
echo as text. Run it as an administrator.
echo.
echo   register-event-source.cmd [path\to\ZvTarnwick.exe]
echo       registers the program given, else ZvTarnwick.exe beside this script
echo   register-event-source.cmd /remove
echo       removes the event source
echo   register-event-source.cmd /?
echo       shows this text
echo.
echo Exit codes: 0 done, 1 the registry could not be changed, 2 no program
echo file ZvTarnwick.exe at the path given, 3 a switch it does not know.
exit /b 0

:unknown
echo Unknown switch "%~1"; register-event-source.cmd /? tells the switches. 1>&2
exit /b 3

@echo off
rem Registers the event source "Zv Tarnwick" in the Application log, with
rem ZvTarnwick.exe as its message and category file, so that Event Viewer
rem shows the records readably. Run as an administrator, from the folder
rem that holds ZvTarnwick.exe, or pass the program's full path.
rem   register-event-source.cmd [path\to\ZvTarnwick.exe]
rem   register-event-source.cmd /remove
setlocal
set "KEY=HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Zv Tarnwick"
if /i "%~1"=="/remove" (
    reg delete "%KEY%" /f >nul
    if errorlevel 1 exit /b 1
    echo Removed the event source "Zv Tarnwick".
    exit /b 0
)
set "PROGRAM=%~f1"
if "%~1"=="" set "PROGRAM=%~dp0ZvTarnwick.exe"
if not exist "%PROGRAM%" (
    echo No program at "%PROGRAM%". 1>&2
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

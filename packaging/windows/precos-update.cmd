@echo off
rem The nightly update for the Task Scheduler (installed beside precos.exe):
rem precos.exe --update, tried again 10 minutes later, up to 3 times, when it
rem failed before reading the list (exit code 3: the network not up yet, the
rem price server down), as the Linux timer does. Exit code 2 (already
rem updated) counts as success. Every line goes, with its date and time, to
rem %LOCALAPPDATA%\precos\agendador.log.
setlocal
set "FOLDER=%LOCALAPPDATA%\precos"
if not exist "%FOLDER%" mkdir "%FOLDER%"
set TRIES=0
:again
"%~dp0precos.exe" --update >> "%FOLDER%\agendador.log" 2>&1
set CODE=%ERRORLEVEL%
if not "%CODE%"=="3" goto done
set /a TRIES+=1
if %TRIES% geq 4 goto done
rem Ten minutes; "timeout" needs a console, which a scheduled task lacks.
ping -n 601 127.0.0.1 > nul
goto again
:done
if "%CODE%"=="2" exit /b 0
exit /b %CODE%

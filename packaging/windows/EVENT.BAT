@echo off
rem An example event batch file for korvel. Run it on a node after each caller has left,
rem with the node's number, e.g. in node 1's event batch file:
rem     call C:\BBS\KORVEL\EVENT.BAT 1
rem It changes to the board's KORVEL directory, the one that holds KORVEL.DAT, KORVEL.EXE
rem and the nodes' configuration files (KORVEL.1, KORVEL.2, ...), and runs korvel with the
rem node's configuration file. Its input comes from NUL: nobody is at the screen of a
rem scheduled run, so an error screen ends at once instead of counting down a minute.
rem Whenever korvel ends with an exit code other than 0 (1: a usage, configuration or file
rem error screen; another: the number of a runtime error, or the program was stopped by
rem Ctrl-C or Ctrl-Break), a line goes to KORVEL.LOG in that directory with the date, the
rem time, the exit code and the line that korvel wrote on standard error: which file, and
rem why. Without a node number, or without that node's configuration file, it runs nothing,
rem shows how it is used and ends with exit code 1.
rem
rem Set KORVELDIR to your board's KORVEL directory:
setlocal
set KORVELDIR=C:\BBS\KORVEL

set "NODE=%~1"
if "%NODE%"=="" goto usage
if not exist "%KORVELDIR%\KORVEL.%NODE%" goto noconfig
if not exist "%KORVELDIR%\KORVEL.EXE" goto noprogram
cd /d "%KORVELDIR%"
rem Standard error goes to a file of the node's own, read back into the log line.
set "ERRFILE=%KORVELDIR%\KORVEL%NODE%.ERR"
if defined TEMP set "ERRFILE=%TEMP%\KORVEL%NODE%.ERR"
"%KORVELDIR%\KORVEL.EXE" KORVEL.%NODE% <NUL 2>"%ERRFILE%"
set CODE=%errorlevel%
if "%CODE%"=="0" goto done
set "LOG=%KORVELDIR%\KORVEL.LOG"
rem The log line: its start without a line end (set /p with nothing to read writes its
rem prompt alone), then korvel's standard error line as it stands, unexpanded, so a path
rem with % ! & or > in it stays as it is. The full stop keeps the code apart from the
rem redirection: in "code 1>>" the 1 would be a handle.
<NUL set /p "=%date% %time% node %NODE%: KORVEL.EXE KORVEL.%NODE% ended with exit code %CODE%. ">>"%LOG%"
set ERRSIZE=0
for %%F in ("%ERRFILE%") do set ERRSIZE=%%~zF
if "%ERRSIZE%"=="0" (echo.>>"%LOG%") else type "%ERRFILE%">>"%LOG%"
:done
if exist "%ERRFILE%" del "%ERRFILE%"
endlocal & exit /b %CODE%

:noconfig
echo EVENT.BAT: there is no configuration file KORVEL.%NODE% in %KORVELDIR%
:usage
echo usage: EVENT.BAT ^<node^>   runs KORVEL.EXE KORVEL.^<node^> in %KORVELDIR%
endlocal & exit /b 1

:noprogram
echo EVENT.BAT: there is no KORVEL.EXE in %KORVELDIR%
endlocal & exit /b 1

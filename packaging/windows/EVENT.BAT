@echo off
rem An example event batch file for korvel. Run it on a node after each caller has left,
rem with the node's number, e.g. in node 1's event batch file:
rem     call C:\BBS\KORVEL\EVENT.BAT 1
rem It changes to the board's KORVEL directory, the one that holds KORVEL.DAT, KORVEL.EXE
rem and the nodes' configuration files (KORVEL.1, KORVEL.2, ...), runs korvel with the
rem node's configuration file, and adds a line with the date, the time and the exit code
rem to KORVEL.LOG in that directory whenever korvel ends with an exit code other than 0
rem (1: a usage, configuration or file error screen; another: the number of a runtime
rem error, or the program was stopped by Ctrl-C or Ctrl-Break).
rem
rem Set KORVELDIR to your board's KORVEL directory:
setlocal
set KORVELDIR=C:\BBS\KORVEL

set NODE=%1
if "%NODE%"=="" set NODE=1
if not exist "%KORVELDIR%\KORVEL.EXE" goto noprogram
cd /d "%KORVELDIR%"
"%KORVELDIR%\KORVEL.EXE" KORVEL.%NODE%
set CODE=%errorlevel%
if "%CODE%"=="0" goto done
rem The full stop keeps the code apart from the redirection: in "code 1>>" the 1 is a handle.
echo %date% %time% node %NODE%: KORVEL.EXE KORVEL.%NODE% ended with exit code %CODE%.>>"%KORVELDIR%\KORVEL.LOG"
:done
endlocal & exit /b %CODE%

:noprogram
echo EVENT.BAT: there is no KORVEL.EXE in %KORVELDIR%
endlocal & exit /b 1

@echo off
rem An example event batch file for korvel. Run it on a node after each caller has left,
rem with the node's number, e.g. in node 1's event batch file:
rem     call C:\BBS\KORVEL\EVENT.BAT 1
rem It changes to the board's KORVEL directory, the one that holds KORVEL.DAT, KORVEL.EXE
rem and the nodes' configuration files (KORVEL.1, KORVEL.2, ...), and runs korvel with the
rem node's configuration file. Its input comes from NUL: nobody is at the screen of a
rem scheduled run, so an error screen ends at once instead of counting down a minute.
rem Every line that korvel writes on standard error goes to KORVEL.LOG in that directory,
rem each with the date, the time, the node and the exit code: the warnings of a run that
rem ended with 0 (a door line not counted and why, a wait for a file another node held, no
rem caller log) as well as the line of a run that ended with another code (1: a usage,
rem configuration or file error screen; another: the number of a runtime error, or the
rem program was stopped by Ctrl-C or Ctrl-Break): which file, and why. A run that ended
rem with another code and wrote nothing there still gets its line. Without a node number,
rem or without that node's configuration file, it runs nothing, shows how it is used and
rem ends with exit code 1.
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
set "LOG=%KORVELDIR%\KORVEL.LOG"
set "HEAD=%date% %time% node %NODE%: KORVEL.EXE KORVEL.%NODE% ended with exit code %CODE%."
rem Each log line: its start without a line end (set /p with nothing to read writes its
rem prompt alone), then one of korvel's standard error lines as it stands: a FOR variable
rem is expanded after the line is parsed, so a path with % & or > in it stays as it is. The
rem redirection comes first, so a line that ends with a digit is never taken for a handle.
rem "echo." writes the text after the dot as it stands, in cmd and in wine's cmd alike;
rem wine's cmd takes "echo(" after an "if" for an open block, and skips the rest of the file.
set LINES=0
for /f "usebackq eol=| delims=" %%L in ("%ERRFILE%") do (
  set LINES=1
  <NUL >>"%LOG%" set /p "=%HEAD% "
  >>"%LOG%" echo.%%L
)
if "%CODE%"=="0" goto done
if "%LINES%"=="0" >>"%LOG%" echo.%HEAD%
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

#include "app/command_line.h"
#include "app/program_info.h"
#include "app/run_driver.h"
#include "platform/process_setup.h"
#include "platform/standard_output.h"
#include "platform/system_services.h"

// A complete run ends through the same exit as every other end of the program.
int main(int argc, char** argv) {
  korvel::platform::NoteStandardOutput();
  korvel::platform::ProcessSetUp();
  const korvel::app::CommandLine line = korvel::app::ParseCommandLine(argc, argv);
  if (auto answered = korvel::app::AnswerProgramInfo(line)) return *answered;
  korvel::platform::Exit(korvel::app::RunKorvel(line));
}

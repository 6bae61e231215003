#include "app/program_info.h"
#include "app/run_driver.h"
#include "platform/process_setup.h"
#include "platform/standard_output.h"
#include "platform/system_services.h"

// A complete run ends through the same exit as every other end of the program.
int main(int argc, char** argv) {
  korvel::platform::NoteStandardOutput();
  korvel::platform::ProcessSetUp();
  if (auto answered = korvel::app::AnswerProgramInfo(argc, argv)) return *answered;
  korvel::platform::Exit(korvel::app::RunKorvel(argc, argv));
}

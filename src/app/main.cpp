#include "app/run_driver.h"

int main(int argc, char** argv) { return korvel::app::RunKorvel(argc, argv); }

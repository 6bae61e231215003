#include "bulletin/html_page.h"

namespace korvel::bulletin {

std::string HtmlPage(const HtmlReport&) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title></title></head>"
         "\n<body></body>\n</html>\n";
}

}  // namespace korvel::bulletin

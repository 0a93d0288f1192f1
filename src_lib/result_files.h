#ifndef RESULT_FILES_H
#define RESULT_FILES_H

#include <ctime>
#include <string>

// The result summary, written in the working directory.
constexpr const char RESULT_SUMMARY_FILE[] = "result.txt";

// The CSV result file's first line, "CSV file generated on " and the asctime
// text of the given local time (which brings its own line end). A time that
// cannot be converted leaves the date empty, so the rest of the file is still
// written.
std::string csv_generation_date_line(const std::tm* local_time);

#endif

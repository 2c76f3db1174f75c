#pragma once
// The file code says what went wrong on standard output, a line at a time;
// the window shows that line on its status line as well.

#include <functional>
#include <string>

// Runs work, passes everything it printed on to standard output (through
// rewrite first when given), and keeps its last line. Runs nest.
class OutputCapture {
public:
    int run(const std::function<int()>& work, const std::function<std::string(std::string)>& rewrite = {});
    // The last line printed by the last run, without its newline.
    const std::string& lastLine() const { return lastLine_; }

private:
    std::string lastLine_;
};

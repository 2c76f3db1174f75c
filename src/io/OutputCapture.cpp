#include "io/OutputCapture.h"

#include <cstdio>
#include <unistd.h>

int OutputCapture::run(const std::function<int()>& work, const std::function<std::string(std::string)>& rewrite)
{
    lastLine_.clear();
    fflush(stdout);
    FILE* captured = tmpfile();
    const int saved = captured ? dup(STDOUT_FILENO) : -1;
    if (saved < 0 || dup2(fileno(captured), STDOUT_FILENO) < 0) {
        // Nothing to keep the line in: the work still runs, its output as ever.
        if (saved >= 0)
            close(saved);
        if (captured)
            fclose(captured);
        return work();
    }
    const int result = work();
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);

    std::string text;
    rewind(captured);
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, captured)) > 0;)
        text.append(buffer, n);
    fclose(captured);
    if (rewrite)
        text = rewrite(std::move(text));
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);

    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    lastLine_ = text.substr(text.rfind('\n') + 1);
    return result;
}

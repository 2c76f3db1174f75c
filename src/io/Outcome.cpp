#include "io/Outcome.h"

#include <cstdio>

Outcome Outcome::ofLines(Kind kind, const std::string& head, std::vector<std::string> lines)
{
    Outcome o{kind, {}, {}, {}};
    if (lines.empty())
        lines.emplace_back();
    lines.front().insert(0, head);
    o.message = std::move(lines.back());
    lines.pop_back();
    o.leading = std::move(lines);
    return o;
}

void Outcome::addNotes(const Outcome& other)
{
    notes.insert(notes.end(), other.leading.begin(), other.leading.end());
    notes.push_back(other.message);
    notes.insert(notes.end(), other.notes.begin(), other.notes.end());
}

void Outcome::rename(const std::string& path, const std::string& shown)
{
    if (path.empty())
        return;
    auto replace = [&](std::string& line) {
        for (size_t at = 0; (at = line.find(path, at)) != std::string::npos; at += shown.size())
            line.replace(at, path.size(), shown);
    };
    for (std::string& line : leading)
        replace(line);
    replace(message);
    for (std::string& line : notes)
        replace(line);
}

std::string Outcome::text() const
{
    std::string t;
    for (const std::string& line : leading)
        t += line + '\n';
    t += message + '\n';
    for (const std::string& line : notes)
        t += line + '\n';
    return t;
}

void Outcome::print() const
{
    const std::string t = text();
    fwrite(t.data(), 1, t.size(), stdout);
}

int printLoad(const Outcome& outcome)
{
    outcome.print();
    return outcome.loadResult();
}

int printSave(const Outcome& outcome)
{
    outcome.print();
    return outcome.saveResult();
}

// Hit journals for the tests, in the journal's own columns (stated once, in common/): the header
// row, and rows that give the fields a test names and leave the others empty.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/journal_columns.h"

// One row with its line end; fields are written as given (quote text fields yourself).
std::string JournalRow(std::initializer_list<std::pair<common::JournalColumn, std::string>> fields);

// A row of the usual kind: session, group, range in metres, aim and hit in mm, the comment
// (quoted here) and the status.
std::string JournalHit(const std::string& session, int group, double range, double aimX,
                       double aimY, double x, double y, const std::string& comments,
                       const std::string& status = "finished");

// A journal's text split into rows of fields at its tabs, the header first.
std::vector<std::vector<std::string>> JournalFields(const std::string& journal);

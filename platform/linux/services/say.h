// Lines for the user on standard error, "dorvo: " and the line, with any
// text from outside in it made visible (trace::Visible).
#pragma once

#include <string>

namespace services {

void Say(const std::string& line);

// Said the first time for each kind, and only traced after that: a peer
// that keeps sending what Dorvo cannot read fills no terminal.
void SayOnce(const std::string& kind, const std::string& line);

}  // namespace services

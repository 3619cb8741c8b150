#pragma once
// The one spreadsheet and the one word-processing application of the
// program, created on first use and living until the application ends.

namespace ad::office {
class Appbook;
class Appword;
} // namespace ad::office

namespace ad::projects {

office::Appbook &sharedAppbook();
office::Appword &sharedAppword();

} // namespace ad::projects

#pragma once
// The program's version, as the window title, the version check and the About box show it.
inline constexpr char kProgramVersion[] = "3.10";

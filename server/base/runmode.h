// The modes the program runs in, chosen from its command line.
#pragma once

enum class RunMode { Service = 0, Debug = 1, Gui = 2, Settings = 3, CommandLine = 4 };

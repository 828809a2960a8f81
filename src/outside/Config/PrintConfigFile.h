#pragma once
// Where "PrintConfig.ini" lives, shared by Config and SpoolWatch: the user's config folder
// ($XDG_CONFIG_HOME/Brimquell/). Sections:
//   [PrintMode]                      Mode, Server
//   [Printer] [Printer.K] [Printer.K.AL]   IATA, IssuePlace, Office, Device, Agent, Port,
//                                    PrintOption, ConvertOption, FormatFile, PictureFile
//                                    (the most specific section holding a key wins)
//   [Stock.K] [Stock.K.AL]           Prefix, Next, Last (the most specific section present)
//   [Ports]                          port name = device node, FIFO or file
//   [Airlines]                       code = name,accounting code
//   [Cities]                         code = Chinese name,English name
// K is the ticket kind, AL the airline code. The file is GBK.

#include "platform/Paths.h"

#include <string>

inline std::string PrintConfigFolder()
{
    const std::string appData = platform::AppDataFolder();
    return appData.empty() ? std::string() : appData + "/Brimquell";
}

inline std::string PrintConfigPath()
{
    const std::string folder = PrintConfigFolder();
    return folder.empty() ? std::string() : folder + "/PrintConfig.ini";
}

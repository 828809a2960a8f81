#pragma once
// Form bodies read back by Python's urllib (parse_qsl, strict), the independent reader of
// what the service receives. Values come back as bytes, so GBK stays GBK.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace formoracle {

using FormFields = std::vector<std::pair<std::string, std::string>>;

inline FormFields ParseFormBody(const std::string& body)
{
    static const char kScript[] =
        "import sys, urllib.parse\n"
        "body = sys.stdin.buffer.read().decode('latin-1')\n"
        "for k, v in urllib.parse.parse_qsl(body, keep_blank_values=True, strict_parsing=True,"
        " encoding='latin-1'):\n"
        "    print(k.encode('latin-1').hex(), v.encode('latin-1').hex() or '-')\n";
    const testsupport::ProgramRun run = testsupport::RunProgram({"/usr/bin/python3", "-c", kScript}, body);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    FormFields fields;
    std::istringstream lines(run.out);
    std::string key, value;
    while (lines >> key >> value) {
        fields.emplace_back(testsupport::Hex(key), value == "-" ? std::string() : testsupport::Hex(value));
    }
    return fields;
}

} // namespace formoracle

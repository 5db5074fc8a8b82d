// Which addresses the shell is given: F12's web address and the dialog's links.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "show/ports.h"

namespace {

// Row shared by both tables below: the text handed in and the exact text that must come back. With
// nullopt the address is refused outright, not repaired.
struct AddressCase {
    std::string address;
    std::optional<std::string> opened;
};

TEST(WebAddressToOpen, OpensOnlyWebAddresses) {
    for (const AddressCase& c : std::vector<AddressCase>{
             {"http://example.com/", "http://example.com/"},
             {"HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM"},
             {"https://example.com/a?b=1&c=%22", "https://example.com/a?b=1&c=%22"},
             {"hTtPs://x.org", "hTtPs://x.org"},
             {"www.example.com", "http://www.example.com"},
             {"WWW.Example.com/x", "http://WWW.Example.com/x"},
             {"", std::nullopt},
             {"http://", std::nullopt},
             {"example.com", std::nullopt},
             {"C:\\Windows\\System32\\calc.exe", std::nullopt},
             {"\\\\server\\share\\run.bat", std::nullopt},
             {"file:///C:/x.bat", std::nullopt},
             {"javascript:alert(1)", std::nullopt},
             {"ftp://example.com", std::nullopt},
             {"mailto:a@b.c", std::nullopt},
             {" http://example.com", std::nullopt},
             {"http://example.com/\" --foo", std::nullopt},
             {"http://exa mple.com", std::nullopt},
             {"http://example.com/\r\ncalc", std::nullopt},
             {"www.x.com\t", std::nullopt},
         }) {
        EXPECT_EQ(saver::WebAddressToOpen(c.address), c.opened) << c.address;
    }
}

// mailto: goes in front of the text as it stands, so a query with %20 is kept. A quote, blank or
// line feed refuses the whole address instead of being cut out.
TEST(MailAddressToOpen, PrefixesMailtoAndRejectsBreakouts) {
    for (const AddressCase& c : std::vector<AddressCase>{
             {"", "mailto:"},
             {"me@example.com", "mailto:me@example.com"},
             {"me@example.com?subject=Hi%20there", "mailto:me@example.com?subject=Hi%20there"},
             {"me@example.com\" /c calc", std::nullopt},
             {"a b@c.d", std::nullopt},
             {"me@example.com\n", std::nullopt},
         }) {
        EXPECT_EQ(saver::MailAddressToOpen(c.address), c.opened) << c.address;
    }
}

}  // namespace

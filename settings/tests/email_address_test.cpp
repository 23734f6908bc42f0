/*
 * Checks settings::emailAddressProblem against a table of texts, where each case gives the reason
 * text expected and an empty reason means the address is accepted. Empty input, surrounding blanks
 * and a domain without a dot are all accepted. The refused cases cover blanks, the count of "@",
 * empty parts, misplaced dots, "_" in the domain, and the list and name forms.
 */
#include "settings/email_address.h"

#include <gtest/gtest.h>

namespace {

TEST(EmailAddressTest, PlainlyMalformedAddressesAreRefusedWithTheirReason) {
    const struct {
        const char* text;
        // This holds the exact reason wording that callers build their warnings from.
        const char* problem; // "" accepted
    } cases[] = {
        {"", ""},
        {"support@velmora.example", ""},
        {"  first.last+logs@mail.velmora.example  ", ""},
        {"support@localhost", ""},
        {"x@b\xc3\xbc"
         "ro.example",
         ""},
        {"support velmora.example", "it contains a blank"},
        {"support.velmora.example", "it has no \"@\""},
        {"a@b@velmora.example", "it has more than one \"@\""},
        {"@velmora.example", "there is no name before the \"@\""},
        {"support@", "there is no domain after the \"@\""},
        {"support.@velmora.example", "the name before the \"@\" has a misplaced \".\""},
        {"support@velmora..example", "the domain after the \"@\" has a misplaced \".\""},
        {"support@.velmora.example", "the domain after the \"@\" has a misplaced \".\""},
        {"support@velmora_example", "the domain after the \"@\" contains \"_\""},
        {"a@x.example; b@y.example", "it contains \";\"; give one address only, without a name"},
        {"Support <a@x.example>", "it contains a blank"},
        {"<a@x.example>", "it contains \"<\"; give one address only, without a name"},
        {"a\t@x.example", "it contains a blank"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings::emailAddressProblem(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.problem))
            << c.text;
}

} // namespace

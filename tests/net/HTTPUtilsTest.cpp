/*
 * Table-driven tests for three static THTTPUtils helpers. GetHeaderLink picks the target of a Link
 * header entry by relation type. EncodePathSegment percent-encodes text as one URL path segment.
 * CheckHeaderValue throws on header names that are not tokens and on values that would break the
 * header line. Each row is traced by SCOPED_TRACE, so a failure names the row.
 */
#include "host/net/HTTPUtils.hpp"

#include "host/core/Exception.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace host {
namespace {

// The rows show the rules the parser keeps. The header name is matched whole and without regard to
// case. Entries split only at commas outside quotes and angle brackets. rel is a list of types
// split by spaces or tabs and matched as whole words without regard to case. Only the first rel of
// an entry counts. Malformed entries are skipped, and no match gives an empty string.
TEST(HTTPUtils, GetHeaderLinkFindsTheTargetOfTheFirstEntryWithTheRelation) {
    const struct {
        const char* Name;
        std::vector<std::string> Lines;
        std::string Rel;
        std::string Expected;
    } cases[] = {
        {"single line, quoted rel",
         {"Link: <https://box/md/v1/messages?page=2>; rel=\"next\""},
         "next",
         "https://box/md/v1/messages?page=2"},
        {"bare rel", {"Link: </p2>; rel=next"}, "next", "/p2"},
        {"other header lines around it",
         {"Content-Type: application/json", "Link: </p2>; rel=\"next\"", "X-Other: <x>; rel=next"},
         "next",
         "/p2"},
        {"several Link lines, match in the second",
         {"Link: </first>; rel=\"first\"", "Link: </p3>; rel=\"next\""},
         "next",
         "/p3"},
        {"first match wins across lines", {"Link: </a>; rel=next", "Link: </b>; rel=next"}, "next", "/a"},
        {"comma-separated entries",
         {"Link: </p1>; rel=\"prev\", </p3>; rel=\"next\", </p9>; rel=\"last\""},
         "last",
         "/p9"},
        {"rel with several types", {"Link: </p9>; rel=\"next last\""}, "last", "/p9"},
        {"rel with several types, tab and spaces", {"Link: </p9>; rel=\"  next\t last \""}, "next", "/p9"},
        {"relation type is not a substring match", {"Link: </p9>; rel=\"nextpage\""}, "next", ""},
        {"upper-case header name and parameter name", {"LINK: </p2>; REL=\"next\""}, "next", "/p2"},
        {"mixed-case header name, relation type case", {"link: </p2>; Rel=NEXT"}, "next", "/p2"},
        {"other parameters before rel",
         {"Link: </p2>; title=\"Page 2\"; type=\"text/html\"; rel=next"},
         "next",
         "/p2"},
        {"only the first rel counts", {"Link: </p2>; rel=prev; rel=next"}, "next", ""},
        {"white space around separators",
         {"Link:   </p2>  ;  rel = \"next\"  ,  </p1> ; rel=prev"},
         "prev",
         "/p1"},
        {"comma inside the target", {"Link: </a,b>; rel=\"prev\", </c,d>; rel=\"next\""}, "next", "/c,d"},
        {"comma inside a quoted parameter",
         {"Link: </a>; title=\"one, <two>; rel=next\"; rel=prev, </b>; rel=next"},
         "next",
         "/b"},
        {"escaped quote inside a quoted parameter",
         {"Link: </a>; title=\"say \\\"hi\\\", ok\"; rel=next"},
         "next",
         "/a"},
        {"no match", {"Link: </p1>; rel=prev, </p9>; rel=last"}, "next", ""},
        {"no Link header", {"Content-Type: text/plain"}, "next", ""},
        {"no header lines", {}, "next", ""},
        {"empty relation asked", {"Link: </p1>; rel=\"\""}, "", ""},
        {"entry without angle brackets ignored", {"Link: /p1; rel=next, </p2>; rel=next"}, "next", "/p2"},
        {"unclosed target ignored", {"Link: </p1; rel=next"}, "next", ""},
        {"junk after the target ignored", {"Link: </p1> junk; rel=next, </p2>; rel=next"}, "next", "/p2"},
        {"malformed entry skipped past a quoted comma",
         {"Link: </a> junk \"x, </evil>; rel=next, y\", </b>; rel=next"},
         "next",
         "/b"},
        {"malformed entry skipped past a bracketed comma",
         {"Link: </a> junk <x,</evil>;rel=next,y>, </b>; rel=next"},
         "next",
         "/b"},
        {"rel without value ignored", {"Link: </p1>; rel, </p2>; rel=next"}, "next", "/p2"},
        {"unterminated quote ignored", {"Link: </p1>; rel=\"next"}, "next", ""},
        {"empty parameter name ignored", {"Link: </p1>; =next, </p2>; rel=next"}, "next", "/p2"},
        {"line without colon ignored", {"Link </p1>; rel=next", "Link: </p2>; rel=next"}, "next", "/p2"},
        {"similar header name not taken", {"X-Link: </p1>; rel=next", "Links: </p3>; rel=next"}, "next", ""},
        {"trailing line break", {"Link: </p2>; rel=next\r\n"}, "next", "/p2"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Name);
        // The lines are passed as given, with no header name split off beforehand, so the helper
        // must find "Link:" itself.
        EXPECT_EQ(THTTPUtils::GetHeaderLink(entry.Lines, entry.Rel), entry.Expected);
    }
}

// Only letters, digits and "-._~" stay as they are. Every other byte becomes %XX with upper-case
// hex, including "%" itself ("%2F" becomes "%252F"), "/" and NUL. "..." stays as it is because
// only "." and ".." are refused.
TEST(HTTPUtils, EncodePathSegmentLeavesOnlyUnreservedCharactersAsTheyAre) {
    const struct {
        std::string Text;
        std::string Expected;
    } cases[] = {
        {"abc", "abc"},     {"AZaz09-._~", "AZaz09-._~"}, {"a/b", "a%2Fb"},
        {"a b", "a%20b"},   {"\xC3\xBC", "%C3%BC"},       {"%2F", "%252F"},
        {"?#", "%3F%23"},   {"a\r\nb", "a%0D%0Ab"},       {"...", "..."},
        {"../x", "..%2Fx"}, {"+;=:@", "%2B%3B%3D%3A%40"}, {std::string("a\0b", 3), "a%00b"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Text);
        EXPECT_EQ(THTTPUtils::EncodePathSegment(entry.Text), entry.Expected);
    }
}

TEST(HTTPUtils, EncodePathSegmentRefusesWhatCannotBeOneSegment) {
    // An empty segment, "." and ".." throw instead of being encoded, because in a path they would
    // be empty or be taken as dot segments that path resolution removes.
    for (const char* text : {"", ".", ".."}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(THTTPUtils::EncodePathSegment(text), Exception);
    }
}

TEST(HTTPUtils, CheckHeaderValueRefusesNamesThatAreNoTokenAndValuesThatBreakTheLine) {
    const struct {
        std::string Name;
        std::string Value;
        bool Accepted;
    } cases[] = {
        {"X-CLIENT-ID", "abc-123", true},
        {"Authorization", "Basic dXNlcjpwYXNz", true},
        {"X-Empty", "", true},
        {"X-Marks!#$%&'*+.^_`|~", "value with spaces\tand tab, \"quotes\" and \xC3\xBC", true},
        {"", "value", false},
        {"X Space", "value", false},
        {"X-Colon:", "value", false},
        {"X-Line\r\n", "value", false},
        {"X-Quote\"", "value", false},
        {"X-(paren)", "value", false},
        {"X-\xC3\xBC", "value", false},
        {"X-Value", "a\r\nX-Injected: 1", false},
        {"X-Value", "a\rb", false},
        {"X-Value", "a\nb", false},
        {"X-Value", std::string("a\0b", 3), false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Name + ": " + entry.Value);
        if (entry.Accepted) {
            EXPECT_NO_THROW(THTTPUtils::CheckHeaderValue(entry.Name, entry.Value));
        } else {
            EXPECT_THROW(THTTPUtils::CheckHeaderValue(entry.Name, entry.Value), Exception);
        }
    }
}

TEST(HTTPUtils, CheckHeaderValueKeepsTheValueOutOfTheMessage) {
    try {
        // The message of a rejected header must not repeat its value, so a refused credential does
        // not travel with the error.
        THTTPUtils::CheckHeaderValue("Authorization", "Basic secret\r\n");
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message().find("secret"), std::string::npos) << error.Message();
    }
}

} // namespace
} // namespace host

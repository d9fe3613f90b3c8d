/*
 * Fixes the behaviour of the library's error objects: which message a code gets, when that message
 * is chosen, and how errors nest. Constructed from a code and a domain, an error looks its message
 * up in a table; constructed with a message, it keeps that text as given. The inner exception is
 * nothing, another library error or a platform error, so a chain can be followed from the outer
 * error down to its cause.
 */
#include "ZephBPC/records/BaseException.h"
#include "ZephBPC/records/ZephException.h"

#include <gmock/gmock.h>

using namespace zephbpc;

namespace {

// One expected row. The rows without a message lie mostly just beside known codes, such as 1013
// after 1012 or 7300 before 7301, to catch a lookup that works by range.
struct CodeMessage {
    std::int64_t code;
    const char* message; // nullptr: the table has none
};

// The library's code table, word for word.
const CodeMessage codeTable[] = {
    {1001, "Json parsing error"},
    {1003, "Web client exception"},
    {1004, "API error"},
    {1005, "Response object is null"},
    {1006, "server error"},
    {1007, "Response is null"},
    {1008, "Response header is null"},
    {1009, "API General Error"},
    {1010, "Access token is null"},
    {1011, "Header object is missing"},
    {1012, "Response object is missing"},
    {5001, "SecretKey is requiredr"},
    {5002, "Reseller authentication failed"},
    {5003, "Reseller authentication failed"},
    {5004, "Reseller authentication failed"},
    {5081, "Header object is missing"},
    {7201, "Inventory failed"},
    {7202, "Inventory failed"},
    {7203, "Inventory failed"},
    {7204, "Inventory failed"},
    {7205, "Inventory Failed due to Uid"},
    {7206, "Inventory insertion failed"},
    {7207, "Inventory Update Failed"},
    {7208, "Object is Not Validated"},
    {7301, "Get inventory failed"},
    {7302, "Get inventory failed"},
    {7303, "Getting API Url failed"},
    {7304, "Inventory update failed"},
    {7305, "Inventory delete failed"},
    {7503, "Response object is missing"},
    {77301, "Get inventory failed"},
    {77302, "Get inventory failed"},
    {77303, "Inventory insertion failed"},
    {77304, "Inventory update failed"},
    {77305, "Inventory delete failed"},
    {77306, "Database mapping to Zeph model failed"},
    {77307, "Incorrect Zeph model"},
    {77308, "Database mapping to DB model failed"},
    {77309, "Database Model To Dictionary Convertion Failed"},
    {77310, "Database File Not Exist"},
    // Codes without a message.
    {0, nullptr},
    {1002, nullptr},
    {1013, nullptr},
    {5005, nullptr},
    {5080, nullptr},
    {7209, nullptr},
    {7300, nullptr},
    {7306, nullptr},
    {7502, nullptr},
    {77311, nullptr},
    {-1, nullptr},
};

TEST(LibraryErrors, EveryCodeHasItsMessageAndKeepsItsDomain) {
    // The domain changes with each row and starts again after four, so the fifth row, 1006, has
    // "RepositoryException" like the first. A message that depended on the domain would show up as
    // a mismatch.
    const char* domains[] = {"RepositoryException", "ZephException", "ApiException",
                             "NetworkException"};
    int i = 0;
    for (const CodeMessage& row : codeTable) {
        const char* domain = domains[i++ % 4];
        SCOPED_TRACE(row.code);
        const BaseException base(row.code, domain);
        const ZephException zeph(row.code, domain);
        // The cast gives both list elements one type, which a braced list in a range-for needs.
        // Both classes must answer alike.
        for (const BaseException* error : {&base, static_cast<const BaseException*>(&zeph)}) {
            EXPECT_EQ(error->errorCode, row.code);
            EXPECT_EQ(error->errorDomain, domain);
            // A code without a message has no message at all, which is not the same as an empty
            // one.
            if (row.message)
                EXPECT_EQ(error->errorMessage, row.message);
            else
                EXPECT_EQ(error->errorMessage, std::nullopt);
            EXPECT_TRUE(std::holds_alternative<std::monostate>(error->innerException));
        }
    }
}

TEST(LibraryErrors, TheMessageConstructorNeverConsultsTheTable) {
    // 77301 has a text in the table, so an empty result proves that the given message was kept.
    const BaseException empty(77301, "", "ZephException", {});
    EXPECT_EQ(empty.errorMessage, ""); // present and empty, not the table's text
    // 10011 is not in the table; its text can only come from the caller.
    const BaseException server(10011, "Token expired", "ZephException", {});
    EXPECT_EQ(server.errorMessage, "Token expired");
    EXPECT_EQ(server.errorDomain, "ZephException");
}

TEST(LibraryErrors, InnerExceptionsChainAndTheMessageIsFixedAtConstruction) {
    // Builds the chain 7301, then 77301, then the platform error with code 11. Each of the two
    // accessors answers null when the inner exception is of the other kind, so a caller can try
    // both.
    auto repository = std::make_shared<BaseException>(77301, repositoryExceptionDomain,
                                                      platform::Error("SQLite", 11, "corrupt"));
    auto zeph = std::make_shared<ZephException>(7301, zephExceptionDomain, repository);
    EXPECT_EQ(zeph->errorMessage, "Get inventory failed");
    ASSERT_EQ(zeph->innerBaseException(), repository);
    EXPECT_EQ(zeph->innerError(), nullptr);
    EXPECT_EQ(repository->innerBaseException(), nullptr);
    ASSERT_NE(repository->innerError(), nullptr);
    EXPECT_EQ(repository->innerError()->code, 11);
    EXPECT_EQ(repository->errorMessage, "Get inventory failed");

    // errorCode can be changed later, but the message is not looked up again: 5001 has a text of
    // its own in the table and the old one stays.
    zeph->errorCode = 5001;
    EXPECT_EQ(zeph->errorMessage, "Get inventory failed");
    // Holding the error by its base pointer keeps its real type, so code that receives a
    // BaseExceptionPtr can still tell a ZephException apart.
    BaseExceptionPtr asBase = zeph;
    EXPECT_NE(std::dynamic_pointer_cast<ZephException>(asBase), nullptr);
}

} // namespace

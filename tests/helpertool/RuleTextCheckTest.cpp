/*
 * Runs ruleTextProblem over a table of rule texts and compares whether it reported a problem with
 * what each case expects. The accepted texts include one made by killSwitchRuleText, so the check
 * must keep passing what the generator writes. The others each break the rule of one closed block
 * of the expected table.
 */
#include "helpertool/RuleTextCheck.h"
#include "frameworks/ZephHelperFramework/KillSwitchRules.h"

#include <gtest/gtest.h>

TEST(RuleTextCheck, AcceptsOnlyOneBlockOfTheKillSwitchTable) {
    struct Case {
        std::string text;
        bool confined;
    };
    // The NUL case gives its length, 20 characters through the opening brace plus the NUL and the
    // closing brace, since the literal alone would end at the NUL.
    const Case cases[] = {
        {"table inet velmora {\n}\n", true},
        {"\n# the kill switch\ntable inet velmora { chain c { comment \"} table x {\" } };\n",
         true},
        {*zephhelper::killSwitchRuleText({"10.1.2.3", 443, "tcp", "tun0"}), true},
        {"", false},
        {"flush ruleset", false},
        {"table inet other {\n}\n", false},
        {"table ip velmora {\n}\n", false},
        {"TABLE inet velmora {\n}\n", false},
        {"table inet \"velmora\" {\n}\n", false},
        {"table inet velmora {\n}\ntable inet other {\n}\n", false},
        {"table inet velmora {\n}\nflush ruleset\n", false},
        // A comment hides nothing: the block closes on the next line and more follows.
        {"table inet velmora { # }\n}\ndelete table ip filter\n", false},
        {"table inet velmora {\n}\n\"}\"", false},
        {"table inet velmora { include \"/etc/shadow\" }", false},
        {"table inet velmora { Include \"/etc/shadow\" }", false},
        {"table inet velmora { chain c { } table ip x { } }", false},
        {"table inet velmora { chain c {\n}\n", false},
        {"table inet velmora { comment \"open }", false},
        {std::string("table inet velmora {\0}", 22), false},
        {"table inet velmora { comment \"\xff\" }", false},
        {"table inet velmora {\n" + std::string(70000, ' ') + "}\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!ruleTextProblem(c.text), c.confined) << c.text;
}

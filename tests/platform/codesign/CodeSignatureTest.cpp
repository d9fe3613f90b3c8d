/*
 * Exercises the signing of an executable, the reading back of its signature file and the keeping
 * of the signing key. signExecutable writes a line-based text to the place signatureFileFor gives,
 * CodeSignature::parse turns that text back into fields, and signatureProblem weighs them against
 * a digest of the executable. Signing and checking both return a problem, so an empty result means
 * success. The key test has several threads race to create one key file.
 */
#include "platform/codesign/CodeSignature.h"
#include "platform/codesign/SigningKey.h"
#include "platform/posix/UniqueFd.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace platform::codesign;

namespace {

// Takes the full path of a check and starts from disk on each call, so a change to the program or
// to its signature file shows at once. An empty result means the signature holds.
std::optional<std::string> problemWith(const fs::path& executable) {
    const auto signature =
        CodeSignature::parse(testsupport::readFile(signatureFileFor(executable)));
    if (!signature)
        return "malformed";
    platform::UniqueFd fd(::open(executable.c_str(), O_RDONLY | O_CLOEXEC));
    return signatureProblem(*signature, *fileDigest(fd.get()));
}

} // namespace

// Identifier and version are written as lines of the signature text, so a value such as "1\nsigner
// x" would read back as an additional line. That is why signing must report a problem for the
// values at the end of this test.
TEST(CodeSignature, HoldsOnlyForTheSignedBytes) {
    testsupport::TempDir dir("codesign");
    const fs::path program = dir / "program";
    // The stream is a temporary and closes at the end of the statement, so the bytes are on file
    // before they are signed.
    std::ofstream(program) << "#!/bin/sh\necho hello\n";
    const SigningKey key = SigningKey::generate();
    ASSERT_FALSE(signExecutable(program, key, "com.example.program", "4.2.0"));

    const auto signature = CodeSignature::parse(testsupport::readFile(signatureFileFor(program)));
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->identifier, "com.example.program");
    EXPECT_EQ(signature->version, "4.2.0");
    EXPECT_EQ(signature->signers, std::vector<platform::crypto::Bytes>{key.publicKey()});
    // Writing the parsed fields out again and parsing that text must keep the signature bytes.
    EXPECT_EQ(CodeSignature::parse(signature->text())->signature, signature->signature);
    EXPECT_FALSE(problemWith(program));

    std::ofstream(program, std::ios::app) << "echo more\n";
    EXPECT_EQ(problemWith(program), "the signature does not match the executable");

    // Re-signed by somebody else it holds again, with another signer list.
    ASSERT_FALSE(signExecutable(program, SigningKey::generate(), "com.example.program", "4.2.0"));
    EXPECT_FALSE(problemWith(program));
    EXPECT_NE(CodeSignature::parse(testsupport::readFile(signatureFileFor(program)))->signers,
              signature->signers);

    // A signer list cannot be emptied, nor the program's identifier or version changed, without
    // the signature breaking.
    CodeSignature emptied = *signature;
    // The digest passed next is empty, yet the complaint is about signers: that check comes before
    // the comparison with the digest.
    emptied.signers.clear();
    EXPECT_EQ(signatureProblem(emptied, {}), "the signature names no signer");
    // Signs the lengthened program afresh, so that the mismatches below stem from the edited text
    // and not from the bytes appended earlier.
    ASSERT_FALSE(signExecutable(program, key, "com.example.program", "4.2.0"));
    const std::string signed_ = testsupport::readFile(signatureFileFor(program));
    for (const auto& [identifier, version] :
         {std::pair{"com.example.other", "4.2.0"}, std::pair{"com.example.program", "4.1.0"}}) {
        std::string text = signed_;
        // 19 is the length of "com.example.program"; below, 8 skips "version " and 5 covers
        // "4.2.0". Each pair alters one field and rewrites the other with its old value.
        text.replace(text.find("com.example.program"), 19, identifier);
        text.replace(text.find("version 4.2.0") + 8, 5, version);
        std::ofstream(signatureFileFor(program)) << text;
        EXPECT_EQ(problemWith(program), "the signature does not match the executable")
            << identifier << " " << version;
    }

    // Nothing is signed as a program or version that could not be read back.
    for (const auto& [identifier, version] :
         {std::pair{"", "1"}, std::pair{"two words", "1"}, std::pair{"line\nfeed", "1"},
          std::pair{"com.example", ""}, std::pair{"com.example", "1.0-beta"},
          std::pair{"com.example", "1\nsigner x"}})
        EXPECT_TRUE(signExecutable(program, key, identifier, version)) << identifier << version;
}

TEST(CodeSignature, MalformedSignatureFilesAreRejected) {
    // Parsing judges form only, so filler will do: 43 characters and one "=" decode to 32 bytes,
    // and 86 with "==" decode to 64.
    const std::string signer = "signer " + std::string(43, 'A') + "=\n";
    const std::string signature = "signature " + std::string(86, 'A') + "==\n";
    const std::string header = "velmora-code-signature 2\nidentifier com.example\nversion 4.2\n";
    // This accepted text is the baseline. The ones below drop, reorder, shorten or add lines,
    // which shows that the order is fixed and nothing may follow the signature.
    EXPECT_TRUE(CodeSignature::parse(header + signer + signature));
    for (const std::string& text :
         {std::string(), header, header + signer, signer + signature,
          "velmora-code-signature 1\n" + signer + signature,
          "velmora-code-signature 2\nversion 4.2\nidentifier com.example\n" + signer + signature,
          "velmora-code-signature 2\nidentifier com.example\n" + signer + signature,
          "velmora-code-signature 2\nidentifier \nversion 4.2\n" + signer + signature,
          "velmora-code-signature 2\nidentifier com.example\nversion 4.x\n" + signer + signature,
          header + signature + signer, header + "signer AAAA\n" + signature,
          header + signer + "signature AAAA\n", header + signer + "comment x\n" + signature,
          header + signer + signature + "extra\n",
          header + signer + signature + std::string(70000, '\n')})
        EXPECT_FALSE(CodeSignature::parse(text)) << text;
}

TEST(SigningKey, IsCreatedOnceAndKeptPrivate) {
    testsupport::TempDir dir("signing-key");
    // The "keys" directory does not exist yet, so loadOrCreate has to make it as well.
    const fs::path file = dir / "keys" / "signing-key.pem";
    std::vector<std::optional<SigningKey>> keys(4);
    std::vector<std::thread> threads;
    // The loop variable is a reference, so each thread writes to its own element. The vector is
    // never resized, and the elements are read only after all joins.
    for (auto& key : keys)
        threads.emplace_back([&key, &file] {
            std::string error;
            key = SigningKey::loadOrCreate(file, error);
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& key : keys) {
        ASSERT_TRUE(key);
        // Whichever thread stores its key first, the others must end up with that one and not with
        // a key of their own.
        EXPECT_EQ(key->publicKey(), keys.front()->publicKey());
    }
    struct stat info;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask strips the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::directory_iterator(file.parent_path())->path(), file); // no leftovers

    std::ofstream(dir / "not-a-key.pem") << "hello";
    std::string error;
    EXPECT_FALSE(SigningKey::loadOrCreate(dir / "not-a-key.pem", error));
    EXPECT_FALSE(error.empty());
}

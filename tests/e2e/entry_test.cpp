// The entry point: command words, the usage text, exit statuses and streams.
#include <gtest/gtest.h>

#include <string>

#include "build_info.h"
#include "harness/test_world.h"

namespace marvolin::test {
namespace {

// Compared byte for byte with what the program writes, so any change to the program's usage text
// must be made here as well.
const std::string kUsage =
    "marvolin - CLI voor de Marvolin API v2\n"
    "\n"
    "Gebruik:\n"
    "  marvolin <commando> [subcommando] [flags]\n"
    "\n"
    "Authenticatie & configuratie:\n"
    "  auth login [--key KEY]            API-key opslaan (vraagt om invoer zonder --key)\n"
    "  auth status                       Huidige key + verbinding testen\n"
    "  config set mailbox <CODE>         Standaard mailbox instellen\n"
    "  config show                       Configuratie tonen\n"
    "\n"
    "Mailboxen:\n"
    "  mailboxes                         Alle mailboxen tonen\n"
    "  mailbox get <CODE>                Eén mailbox tonen\n"
    "  mailbox create --name <NAAM>      Mailbox aanmaken\n"
    "\n"
    "Enveloppen:\n"
    "  envelopes [--mailbox CODE]        Enveloppen van een mailbox tonen\n"
    "  envelope get <UUID>               Envelop-details\n"
    "  envelope pdf <UUID> [-o out.pdf]  Voorbeeld-PDF downloaden\n"
    "  envelope create --name N --type T [--design file.pdf] [--mailbox CODE]\n"
    "  envelope delete <UUID>\n"
    "\n"
    "Post (postals):\n"
    "  postals [--mailbox CODE] [--status N] [--type T] [--limit N] [--offset N]\n"
    "  postal get <UUID>\n"
    "  postal create --file brief.pdf [--file bijlage.pdf ...] [flags]  Brief versturen\n"
    "  postal calculate --pages N [flags]                               Prijs berekenen\n"
    "  postal cancel <UUID>              Verzending annuleren (status-actie)\n"
    "  postal proof <UUID> [-o out.pdf]  Verzendbewijs downloaden\n"
    "  postal document <UUID> [-o out.pdf]\n"
    "  postal logs <UUID>\n"
    "  postal delete <UUID>\n"
    "\n"
    "Overig:\n"
    "  products [--mailbox CODE]         Producten tonen\n"
    "  product <UUID>\n"
    "  tags [--mailbox CODE]             Tags tonen\n"
    "  tag get <UUID>\n"
    "  tag create --name N --color C [--mailbox CODE]\n"
    "  papertypes                        Beschikbare papiersoorten\n"
    "  address validate --postal-code 1234AB --house-number 1 [--addition A]\n"
    "  track <REFERENTIE> <LAND> <POSTCODE>\n"
    "  fulfillment create --data '<json>' | --data @order.json\n"
    "  api <METHOD> <PATH> [--data JSON|@file] [-o out]   Ruwe API-call (escape hatch)\n"
    "  update [--check]                  Werk de CLI bij naar de laatste versie "
    "(download.marvolin.nl)\n"
    "  version\n"
    "\n"
    "Globale flags (per subcommando):\n"
    "  --json          Ruwe JSON-uitvoer (voor scripting)\n"
    "  --verbose       HTTP-requests tonen\n"
    "  --api-key KEY   Key voor deze aanroep (anders config of $MARVOLIN_API_KEY)\n"
    "  --base-url URL  Andere API-basis (default https://api.marvolin.nl/api/v2)\n"
    "\n"
    "Voorbeelden:\n"
    "  marvolin auth login\n"
    "  marvolin config set mailbox ZKWT\n"
    "  marvolin postal create --file factuur.pdf --shipping NL_FAST --print BLACK\n"
    "  marvolin postals --status 100 --json | jq '.[].uuid'\n";

// With no command the usage goes to standard output, not standard error, and the status is 2,
// unlike the help words below, which exit 0.
TEST(Entry, NoArgumentsPrintsUsageAndFails) {
  TestWorld world;
  const RunResult r = world.run({});
  EXPECT_EQ(r.out, kUsage);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 2);
}

TEST(Entry, HelpWordsPrintUsageAndIgnoreTheRest) {
  TestWorld world;
  for (const char* word : {"help", "-h", "--help"}) {
    // The words after a help word, even an unknown flag such as "--bogus", are not checked: the
    // output is the plain usage.
    const RunResult r = world.run({word, "mailboxes", "--bogus"});
    EXPECT_EQ(r.out, kUsage) << word;
    EXPECT_EQ(r.err, "") << word;
    EXPECT_EQ(r.status, 0) << word;
  }
}

TEST(Entry, VersionWordsPrintTheVersion) {
  TestWorld world;
  for (const char* word : {"version", "-v", "--version"}) {
    // The extra word is ignored, as help ignores its words.
    const RunResult r = world.run({word, "extra"});
    // The version this build was configured with (the project's, or one a
    // release names), as the program under test was.
    EXPECT_EQ(r.out, "marvolin " + std::string(version) + "\n") << word;
    EXPECT_EQ(r.err, "") << word;
    EXPECT_EQ(r.status, 0) << word;
  }
}

TEST(Entry, UnknownWordsAreRejectedWithUsage) {
  TestWorld world;
  // Near misses that must not match: another case, a prefix, the empty string, a global flag or
  // short option in first place, a trailing blank. Commands are matched exactly.
  for (const char* word : {"-help", "Mailboxes", "mailboxe", "", "--json", "-V", "help "}) {
    const RunResult r = world.run({word, "mailboxes"});
    EXPECT_EQ(r.out, kUsage) << word;
    // "mailboxe" gives "onbekend commando: mailboxe" plus an empty line on standard error, while
    // the usage still goes to standard output.
    EXPECT_EQ(r.err, "onbekend commando: " + std::string(word) + "\n\n") << word;
    EXPECT_EQ(r.status, 2) << word;
  }
}

TEST(Entry, ClosedStandardOutputDoesNotChangeTheStatus) {
  TestWorld world;
  // Built by hand rather than through world.run, so that brokenStdout can be set; it uses the
  // world's environment and working folder and no input.
  RunOptions options{{"help"}, world.env(), std::nullopt, world.workDir()};
  options.brokenStdout = true;
  // Help writes only to standard output, so with that output broken nothing may appear on standard
  // error and the status must stay the same as in a normal run.
  const RunResult r = runProcess(programUnderTest(), options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace marvolin::test

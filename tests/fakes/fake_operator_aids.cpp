// Stands in for the program's operator aids (app/operator_aids.cpp) where the
// start-up code is tested against the fakes: it records that start-up asked
// for them.
#include "app/operator_aids.h"
#include "tests/fakes/fake_journal.h"

namespace orvexaids {

void installOperatorAids() {
  fake_journal::append("installOperatorAids");
}

void noteChannelsLeftOn(const char* line) {
  fake_journal::append("noteChannelsLeftOn", line);
}

}  // namespace orvexaids

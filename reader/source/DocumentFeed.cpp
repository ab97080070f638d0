/*
 * Settles how a delivery's document ended, testing the causes in turn: a parser limit, an
 * incomplete inflation, a failed parse, then a failed hold, so that one ending is told to the
 * feed.
 */
#include "reader/source/DocumentFeed.h"

#include "platform/System.h"
#include "reader/common/Say.h"
#include "reader/source/SnapshotLimits.h"

namespace zv::reader {

void endDelivery(DocumentFeed& feed, document::DocumentParser& parser, bool whole, bool parsing, std::string& verdict,
                 const std::string& name) {
    if (parser.refusedBy() != document::DocumentLimit::None) {
        feed.setAside(refusal(parser));
    } else if (!whole) {
        feed.end({SnapshotEnd::NotWhole, {}, 0});
    } else if ((!parsing || !parser.finish()) && feed.heldError() == 0) {
        verdict = "not a document: " + parser.error();
        feed.end({SnapshotEnd::NotADocument, {}, 0});
    } else if (feed.heldError() != 0 || !feed.begin()) {
        // A hold that fails in take() also stops the parser; the test above lets that case through
        // to here, so the document is not called malformed.
        say(name + ": cannot hold its instances in a scratch file (" + platform::errorText(feed.heldError()) + ")");
        feed.end({SnapshotEnd::NotWhole, {}, 0});
    } else {
        feed.end({SnapshotEnd::Whole, {}, 0});
    }
}

} // namespace zv::reader

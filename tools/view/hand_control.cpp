#include "hand_control.h"

namespace view {

void HandControl::Press() {
    down_ = true;
    pickWanted_ = true;
}

void HandControl::Release() { down_ = false; }

int HandControl::NextMode() {
    if (pickWanted_ && reaches_) {
        // A click shorter than a step still picks once; the next step lets go.
        pickWanted_ = false;
        return kHandPick;
    }
    if (pickWanted_ || !down_) {
        reaches_ = true;
        return kHandRelease;
    }
    return kHandHold;
}

}  // namespace view

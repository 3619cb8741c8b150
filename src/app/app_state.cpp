#include "app/app_state.h"

namespace ad::app {

AppState &state()
{
    static AppState s;
    return s;
}

} // namespace ad::app

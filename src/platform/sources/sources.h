#pragma once
// Client data readers behind one interface.

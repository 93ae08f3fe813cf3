// What the window prepares when it is first shown: the pharmacy connection
// from the pharmacy system's settings file, the class list, the current
// edition in the caption, the active branch in the context values and the
// update button's caption. A step that fails stops the loading; what was
// loaded before stays, and the caller reports the error.
#pragma once

#include <string>

namespace db {
class Databases;
}

namespace update {

struct Context;

class ShowView {
public:
    virtual ~ShowView() = default;
    virtual void openClassList() = 0;
    virtual void setCaption(const std::string& text) = 0;
    virtual void setButtonCaption(const std::string& text) = 0;
    // The user's short date format (15/01/2024 under Brazilian settings).
    virtual std::string shortDate(int year, int month, int day) const = 0;
};

void loadAtShow(db::Databases& databases, Context& context, ShowView& view);

}  // namespace update

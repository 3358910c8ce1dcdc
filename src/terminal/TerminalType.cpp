/*
 * Loads one terminfo entry into the library's global cur_term and answers look-ups from it,
 * turning terminfo's markers for absent and cancelled capabilities into plain results: an empty
 * string, false or -1. Loading comes first; a look-up made while cur_term is null gets those same
 * results. Loading itself uses the look-ups to refuse a type that cannot be drawn on. The strings
 * come back with their padding still in them, and a separate pass that needs no loaded entry
 * strips it.
 */
#include "terminal/TerminalType.h"

#include <term.h>

#include <stdexcept>
#include <string>

namespace zeph {
namespace {

// Null and -1 both become an empty view, so callers cannot tell a missing capability from one that
// is an empty string. The view points into terminfo's own storage without a copy, so it must not
// be used once the entry is freed.
std::string_view text(const char* value) {
    // terminfo marks a cancelled capability with -1.
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

// An extended capability, by name.
std::string_view extended(const char* name) {
    // tigetstr's parameter is not const in every version of the header.
    return text(tigetstr(const_cast<char*>(name)));
}

}  // namespace

void loadTerminalType(const char* type, int fd) {
    // setupterm would read TERM itself if given a null type, so null and empty are turned away
    // before it is called.
    if (type == nullptr || type[0] == '\0') {
        throw std::runtime_error(std::string("no terminal type: TERM is not set; ") + kTerminalTypeHint);
    }
    // A second load frees the entry before it, which ends the life of every view handed out from
    // that entry.
    if (cur_term != nullptr) del_curterm(cur_term);
    int status = 0;
    // The status pointer matters although its value is not read: with a null one, setupterm prints
    // a message and exits the process on failure instead of returning.
    if (setupterm(type, fd, &status) != 0) {
        throw std::runtime_error(std::string("unknown terminal type ") + type + "; " + kTerminalTypeHint);
    }
    // A generic or hard-copy type has no screen to draw on, whatever it says.
    if (capability(Capability::cup).empty() || hasFlag(Flag::gn) || hasFlag(Flag::hc)) {
        // The check above reads through cur_term, so the entry has to be loaded before it can be
        // refused; it is freed here because the throw leaves no one to do so.
        del_curterm(cur_term);
        throw std::runtime_error(std::string("the terminal type ") + type + " cannot position the cursor; " +
                                 kTerminalTypeHint);
    }
}

// The names inside text() are term.h macros that read through cur_term, hence the null test before
// the switch.
std::string_view capability(Capability which) {
    if (cur_term == nullptr) return {};
    switch (which) {
    case Capability::acsc: return text(acs_chars);
    case Capability::bel: return text(bell);
    case Capability::blink: return text(enter_blink_mode);
    case Capability::bold: return text(enter_bold_mode);
    case Capability::civis: return text(cursor_invisible);
    case Capability::clear: return text(clear_screen);
    case Capability::cnorm: return text(cursor_normal);
    case Capability::cr: return text(carriage_return);
    case Capability::csr: return text(change_scroll_region);
    case Capability::cub1: return text(cursor_left);
    case Capability::cuf: return text(parm_right_cursor);
    case Capability::cuf1: return text(cursor_right);
    case Capability::cup: return text(cursor_address);
    case Capability::ech: return text(erase_chars);
    case Capability::el: return text(clr_eol);
    case Capability::enacs: return text(ena_acs);
    case Capability::flash: return text(flash_screen);
    case Capability::home: return text(cursor_home);
    case Capability::hpa: return text(column_address);
    case Capability::ind: return text(scroll_forward);
    case Capability::rep: return text(repeat_char);
    case Capability::rev: return text(enter_reverse_mode);
    case Capability::rmacs: return text(exit_alt_charset_mode);
    case Capability::rmcup: return text(exit_ca_mode);
    case Capability::rmkx: return text(keypad_local);
    case Capability::setab: return text(set_a_background);
    case Capability::setaf: return text(set_a_foreground);
    case Capability::sgr0: return text(exit_attribute_mode);
    case Capability::smacs: return text(enter_alt_charset_mode);
    case Capability::smcup: return text(enter_ca_mode);
    case Capability::smkx: return text(keypad_xmit);
    case Capability::smul: return text(enter_underline_mode);
    case Capability::kcuu1: return text(key_up);
    case Capability::kcud1: return text(key_down);
    case Capability::kcub1: return text(key_left);
    case Capability::kcuf1: return text(key_right);
    case Capability::khome: return text(key_home);
    case Capability::kend: return text(key_end);
    case Capability::kpp: return text(key_ppage);
    case Capability::knp: return text(key_npage);
    case Capability::kich1: return text(key_ic);
    case Capability::kdch1: return text(key_dc);
    case Capability::kent: return text(key_enter);
    case Capability::ka1: return text(key_a1);
    case Capability::ka3: return text(key_a3);
    case Capability::kc1: return text(key_c1);
    case Capability::kc3: return text(key_c3);
    case Capability::kfnd: return text(key_find);
    case Capability::kslt: return text(key_select);
    case Capability::kf1: return text(key_f1);
    case Capability::kf2: return text(key_f2);
    case Capability::kf3: return text(key_f3);
    case Capability::kf4: return text(key_f4);
    case Capability::kf5: return text(key_f5);
    case Capability::kf6: return text(key_f6);
    case Capability::kf7: return text(key_f7);
    case Capability::kf8: return text(key_f8);
    case Capability::kf9: return text(key_f9);
    case Capability::kf10: return text(key_f10);
    case Capability::kf11: return text(key_f11);
    case Capability::kf12: return text(key_f12);
    // Extended capabilities have no macro in term.h, so these go through a search by name.
    case Capability::Ss: return extended("Ss");
    case Capability::kLFT5: return extended("kLFT5");
    case Capability::kRIT5: return extended("kRIT5");
    case Capability::kEND5: return extended("kEND5");
    }
    return {};
}

// Returns a copy, which outlives the loaded entry, unlike the view from the overload above.
std::string capability(const char* name) {
    if (cur_term == nullptr) return {};
    return std::string(extended(name));
}

// Comparing with > 0 makes a negative marker for a cancelled flag read as false, just like 0.
bool hasFlag(Flag which) {
    if (cur_term == nullptr) return false;
    switch (which) {
    case Flag::bce: return back_color_erase > 0;
    case Flag::xenl: return eat_newline_glitch > 0;
    case Flag::gn: return generic_type > 0;
    case Flag::hc: return hard_copy > 0;
    }
    return false;
}

int number(Number which) {
    if (cur_term == nullptr) return -1;
    int n = -1;
    switch (which) {
    case Number::colors: n = max_colors; break;
    case Number::lineCount: n = lines; break;
    case Number::columnCount: n = columns; break;
    }
    // Folds every negative marker into -1: -2 gives -1, while 0 and 256 pass through unchanged.
    return n >= 0 ? n : -1;
}

// Drops each "$<...>" whatever stands between the brackets: "a$<5>b" gives "ab". A lone '$', or a
// "$<" with no '>' after it, is kept as text.
std::string withoutPadding(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            const std::size_t close = s.find('>', i);
            if (close != std::string_view::npos) {
                // Lands on the '>' itself, and the loop's increment then steps past it: in
                // "a$<5>b" i goes from 1 to 4, then to 5.
                i = close;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

}  // namespace zeph

// zubjovan_line.cpp - command lines of the management CLIs: one builder
// renders the shell line, the trace line with its secrets starred and the
// argv vector of direct execution; the runner's line is composed with it.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "qem/qem_str.h"
#include "zubjova_internal.h"

namespace zub {
namespace cil {

void wipe(void *p, size_t n)
{
    volatile unsigned char *v = static_cast<volatile unsigned char *>(p);
    while (n-- > 0)
        *v++ = 0;
}

Line &Line::lit(const char *text)
{
    if (text != nullptr)
        shell_ += text;
    return *this;
}

Line &Line::litf(const char *format, ...)
{
    char buf[64];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    shell_ += buf;
    return *this;
}

Line &Line::word(const char *value)
{
    if (value == nullptr)
        value = "";
    std::string quoted(std::strlen(value) * 4 + 3, '\0');
    qemStrShellQuote_c(&quoted[0], quoted.size(), value, 0);
    shell_ += quoted.c_str();
    cil::wipe(&quoted[0], quoted.size());
    return *this;
}

Line &Line::raw(const char *shell_text) { return lit(shell_text); }

std::string Line::trace() const { return mask_secrets(shell_); }

std::vector<std::string> Line::argv() const { return shell_words(shell_); }

void Line::wipe()
{
    if (!shell_.empty())
        cil::wipe(&shell_[0], shell_.size());
    shell_.clear();
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// End of the shell word that starts at i (quotes and escapes kept).
size_t word_end(const std::string &s, size_t i)
{
    while (i < s.size() && !blank(s[i])) {
        char c = s[i];
        if (c == '\'') {
            size_t q = s.find('\'', i + 1);
            i = q == std::string::npos ? s.size() : q + 1;
        } else if (c == '"') {
            ++i;
            while (i < s.size() && s[i] != '"')
                i += (s[i] == '\\' && i + 1 < s.size()) ? 2 : 1;
            if (i < s.size())
                ++i;
        } else if (c == '\\') {
            i = i + 2 < s.size() ? i + 2 : s.size();
        } else {
            ++i;
        }
    }
    return i;
}

} // namespace

std::vector<std::string> shell_words(const std::string &s)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && blank(s[i]))
            ++i;
        if (i >= s.size())
            break;
        std::string w;
        while (i < s.size() && !blank(s[i])) {
            char c = s[i];
            if (c == '\'') {
                size_t q = s.find('\'', i + 1);
                size_t stop = q == std::string::npos ? s.size() : q;
                w.append(s, i + 1, stop - i - 1);
                i = q == std::string::npos ? s.size() : q + 1;
            } else if (c == '"') {
                ++i;
                while (i < s.size() && s[i] != '"') {
                    if (s[i] == '\\' && i + 1 < s.size() && std::strchr("$`\"\\", s[i + 1]) != nullptr)
                        ++i;
                    w += s[i++];
                }
                if (i < s.size())
                    ++i;
            } else if (c == '\\' && i + 1 < s.size()) {
                w += s[i + 1];
                i += 2;
            } else {
                w += c;
                ++i;
            }
        }
        words.push_back(std::move(w));
    }
    return words;
}

std::string mask_secrets(const std::string &line)
{
    std::string s = line;
    for (const char *sw : {"-password ", "-newpassword "}) {
        size_t n = std::strlen(sw);
        for (size_t at = s.find(sw); at != std::string::npos; at = s.find(sw, at + n)) {
            if (at > 0 && !blank(s[at - 1]))
                continue; // inside a longer word
            size_t v = at + n;
            while (v < s.size() && blank(s[v]))
                ++v;
            size_t e = word_end(s, v);
            for (size_t k = v; k < e; ++k)
                s[k] = '*';
        }
    }
    return s;
}

void Composed::wipe()
{
    for (std::string *t : {&shell, &trace})
        if (!t->empty())
            cil::wipe(&(*t)[0], t->size());
    for (auto &a : argv)
        if (!a.empty())
            cil::wipe(&a[0], a.size());
    shell.clear();
    trace.clear();
    argv.clear();
}

namespace {

bool starts(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Scope, user and password options of the secure and Java lines.
void credentials(Line &l, const char *user, const char *password)
{
    const char *name = user != nullptr ? user : "";
    bool has_password = password != nullptr && password[0] != '\0';
    if (name[0] != '\0') {
        static const struct {
            const char *prefix, *scope;
        } kScopes[] = {{"local\\", " -scope 1 "}, {"global\\", " -scope 0 "}, {"ldap\\", " -scope 2 "}};
        const char *scope = " -scope 0 ";
        for (const auto &s : kScopes)
            if (starts(name, s.prefix)) {
                scope = s.scope;
                name += std::strlen(s.prefix);
                break;
            }
        l.lit(scope);
    } else if (has_password) {
        l.lit(" -scope 0 ");
    }
    if (name[0] != '\0')
        l.lit(" -user ").word(name).lit(" ");
    if (has_password)
        l.lit(" -password ").word(password).lit(" ");
}

} // namespace

int compose(const ComposeIn &in, Composed *out)
{
    const T_ZUB_CCB &c = *in.ccb;
    const char *command = in.command != nullptr ? in.command : "";
    const bool firmware = std::strstr(command, "firmware") != nullptr;
    const char *address = c.address_override != nullptr ? c.address_override : c.sp_address;
    bool command_done = false;
    Line l;
    switch (in.form) {
    case ComposeIn::pelvik:
        l.word(in.program);
        break;
    case ComposeIn::java_form: {
        const char *poll = in.polled ? "" : " -nopoll";
        if (in.provider)
            l.lit(poll);
        else if (in.secure_call)
            l.word(in.program).lit(" ").lit(poll);
        else
            l.word(in.java).lit(" -jar ").word(in.archive).lit(poll);
        if (c.java_cmd_kind == ZUB_CIL_JAVA_PLAIN) {
        } else if (c.java_cmd_kind == ZUB_CIL_JAVA_SECFILE) {
            l.lit(" ").raw(command).lit(" ");
            if (std::strcmp(command, "-addusersecurity") == 0 && in.password != nullptr)
                l.lit(" -password ").word(in.password).lit(" ");
            l.lit(" -scope 0");
            command_done = true;
        } else {
            if (c.user_name == nullptr || in.password == nullptr)
                return ZUB_CIL_RC_NO_CREDENTIALS;
            if (!in.provider) {
                if (in.timeout != 0 && !firmware)
                    l.litf(" -timeout %u", in.timeout);
                if (address != nullptr)
                    l.lit(" -address ").word(address);
                credentials(l, c.user_name, in.password);
                l.lit(" -xml ");
            }
        }
        break;
    }
    case ComposeIn::classic:
    case ComposeIn::secure: {
        if (!in.provider)
            l.word(in.program);
        l.lit(in.polled ? " " : " -np");
        if (in.timeout != 0 && !firmware && !in.provider)
            l.litf(" -t %u", in.timeout);
        if (c.address_override != nullptr)
            l.lit(" -h ").word(c.address_override);
        else if (c.sp_address != nullptr && !in.provider)
            l.lit(" -h ").word(c.sp_address);
        if (c.device_name != nullptr && (c.model == 4 || c.model == 5))
            l.lit(" -d ").word(c.device_name);
        if (in.form == ComposeIn::secure) {
            const bool no_credentials = c.java_cmd_kind == ZUB_CIL_SECURE_NOCRED;
            if ((c.user_name == nullptr || in.password == nullptr) && !no_credentials)
                return ZUB_CIL_RC_NO_CREDENTIALS;
            if (!no_credentials && !in.provider)
                credentials(l, c.user_name, in.password);
            int port = c.sp_index == 0 ? c.sp_a_port : c.sp_b_port;
            if (port != 0 && port != 443)
                l.litf(" -port %d ", port);
        }
        break;
    }
    }
    if (!command_done) {
        l.lit(" ").raw(command);
        if (in.secure_call && c.integration_f != 0)
            l.lit(" -AllowKLIntegration");
    }
    // The direct road feeds the answer file as standard input and has no
    // shell to merge standard error: the argv vector carries neither part.
    Line tail;
    if (in.nocvprompt)
        tail.lit(" -nocvprompt");
    out->shell = l.shell();
    out->shell += tail.shell();
    out->argv = shell_words(out->shell);
    if (in.answer_path != nullptr)
        l.lit(" < ").lit(in.answer_path);
    if (!in.direct && !in.provider && !in.stderr_apart)
        l.lit(" 2>&1");
    out->trace = l.trace();
    out->shell.reserve(l.shell().size() + tail.shell().size());
    out->shell = l.shell();
    out->shell += tail.shell();
    return 0;
}

} // namespace cil
} // namespace zub

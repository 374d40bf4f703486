// iscsi_min_client - the floor for the tool's iSCSI road: for each iscsi://
// URL given, one login, the four commands the tool's default report sends
// (standard INQUIRY of 260 bytes, READ CAPACITY(10), INQUIRY pages 0x80 and
// 0x83 of 255 bytes), and a logout, through libiscsi's synchronous calls
// with the same session settings as the platform layer. Prints nothing;
// exit status 0 when every LUN answered all four, 1 otherwise.
#include <stdio.h>

#include <iscsi/iscsi.h>
#include <iscsi/scsi-lowlevel.h>

namespace {

bool one_lun(const char *url_text)
{
    iscsi_context *ctx = iscsi_create_context("iqn.2026-12.org.inquiry:bench-client");
    if (ctx == nullptr)
        return false;
    iscsi_url *url = iscsi_parse_full_url(ctx, url_text);
    bool ok = url != nullptr;
    if (ok) {
        iscsi_set_targetname(ctx, url->target);
        iscsi_set_session_type(ctx, ISCSI_SESSION_NORMAL);
        iscsi_set_header_digest(ctx, ISCSI_HEADER_DIGEST_NONE_CRC32C);
        iscsi_set_timeout(ctx, 30);
        ok = iscsi_full_connect_sync(ctx, url->portal, url->lun) == 0;
    }
    if (ok) {
        scsi_task *tasks[] = {
            iscsi_inquiry_sync(ctx, url->lun, 0, 0, 260),
            iscsi_readcapacity10_sync(ctx, url->lun, 0, 0),
            iscsi_inquiry_sync(ctx, url->lun, 1, 0x80, 255),
            iscsi_inquiry_sync(ctx, url->lun, 1, 0x83, 255),
        };
        for (scsi_task *t : tasks) {
            ok = ok && t != nullptr && t->status == SCSI_STATUS_GOOD;
            if (t != nullptr)
                scsi_free_scsi_task(t);
        }
        iscsi_logout_sync(ctx);
    }
    if (url != nullptr)
        iscsi_destroy_url(url);
    iscsi_destroy_context(ctx);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    bool ok = true;
    for (int i = 1; i < argc; ++i)
        ok = one_lun(argv[i]) && ok;
    return ok ? 0 : 1;
}

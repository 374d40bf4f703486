/*
 * qem_parse.h - XML parser (Parse, module 12): an event parser with one common
 * callback and per-subtree callbacks.
 *
 * Texts are byte-transparent: the document is read as ISO-8859-1 whatever it
 * declares, so every byte of 0x80 and above reaches the callbacks unchanged.
 * The five predefined entities and character references below 256 are
 * decoded.
 *
 * Events, in document order:
 *   QEM_PARSE_START (0) at a start tag, with its attributes;
 *   QEM_PARSE_TEXT  (2) once per element, just before its end, with the
 *                   element's text, when that text is not empty (text of an
 *                   element with children that is only white space is
 *                   dropped), or with "" under QEM_PARSE_NULL_ATTR when the
 *                   element's first attribute is named NULL;
 *   QEM_PARSE_END   (1) at the end tag (an empty element gives START, END).
 *
 * Every name, text and attribute string handed to a callback stays valid
 * until the next qemParseBuffer or qemParseDestroy on the handle.
 */
#ifndef QEM_PARSE_H
#define QEM_PARSE_H

#ifdef __cplusplus
extern "C" {
#endif

#define QEM_PARSE_RC_INVALID_HANDLE 700012001
#define QEM_PARSE_RC_STOPPED        700012002 /* "Parse operation was terminated by one of the callbacks" */
#define QEM_PARSE_RC_SYNTAX         700012003 /* the text is not well-formed XML */
#define QEM_PARSE_RC_BUSY           700012004 /* qemParseBuffer called from a callback */
#define QEM_PARSE_RC_NOT_IN_START   700012006 /* push outside a start-tag callback */
#define QEM_PARSE_RC_NOMEM          700012900
#define QEM_PARSE_RC_INVALID_ARG    700012901

/* Event kinds. */
#define QEM_PARSE_START 0
#define QEM_PARSE_END   1
#define QEM_PARSE_TEXT  2

/* Flags of qemParseBuffer (bits 0x1 and 0x2 are accepted and reserved). */
#define QEM_PARSE_NULL_ATTR 0x4 /* first attribute named NULL: the element's text is "" */

typedef struct QEM_PARSE QEM_PARSE;

/*
 * The callback of an element:
 *   nEvent     QEM_PARSE_START / _END / _TEXT;
 *   pUser      the user pointer of qemParseInit;
 *   pPushed    the pointer pushed for the innermost subtree that has one,
 *              else the user pointer of qemParseInit;
 *   pszName    the element's name;
 *   pszText    the text (QEM_PARSE_TEXT), else null;
 *   nAttrs     number of attribute strings (names and values counted apart);
 *   ppszAttrs  name, value, name, value ..., null-terminated (START only,
 *              else an empty list);
 *   pnError    an int of the handle, 0 at the start of each parse, where a
 *              callback may leave its own code for the callbacks that follow;
 *   hParse     the handle, for qemParsePushCommonCB.
 * A non-zero result stops the parse (qemParseBuffer answers 700012002).
 */
typedef int (*QEM_PARSE_CB)(int nEvent, void *pUser, void *pPushed, const char *pszName,
                            const char *pszText, int nAttrs, const char **ppszAttrs, int *pnError,
                            QEM_PARSE *hParse);

/* New handle with the common callback: 0, 700012901, 700012900. nFlags and pReserved are unused. */
int qemParseInit(int nFlags, void *pUser, QEM_PARSE_CB pfnCommon, void *pReserved,
                 QEM_PARSE **phParse);

/*
 * Parses one NUL-terminated document; the handle is reset first, so it serves
 * any number of documents. 0, 700012002 (a callback stopped it), 700012003
 * (syntax), 700012901 (null argument), 700012004 (called from a callback).
 */
int qemParseBuffer(const char *pszXml, int nFlags, QEM_PARSE *hParse);

/*
 * From a start-tag callback only: pfnCallback and pPushed serve the subtree of
 * the element being started (its children, its own text and end tag) and are
 * dropped after its end tag. Elsewhere: 700012006.
 */
int qemParsePushCommonCB(QEM_PARSE_CB pfnCallback, void *pPushed, int nFlags, QEM_PARSE *hParse);

/* Releases the handle and clears the slot. */
int qemParseDestroy(QEM_PARSE **phParse);

#ifdef __cplusplus
}
#endif

#endif /* QEM_PARSE_H */

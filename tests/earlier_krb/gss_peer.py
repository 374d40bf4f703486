#!/usr/bin/python3
"""The other side of a GSS-API exchange (python3-gssapi), hex tokens.

  gss_peer.py init <service principal>   prints the initiator's first token
  gss_peer.py accept                     reads a token, prints the initiator's name
"""
import sys

import gssapi

if sys.argv[1] == "init":
    name = gssapi.Name(sys.argv[2], gssapi.NameType.kerberos_principal)
    ctx = gssapi.SecurityContext(name=name, usage="initiate",
                                 flags=gssapi.RequirementFlag.replay_detection)
    print(ctx.step().hex().upper())
else:
    token = bytes.fromhex(sys.stdin.read().strip())
    ctx = gssapi.SecurityContext(creds=gssapi.Credentials(usage="accept"), usage="accept")
    ctx.step(token)
    print(str(ctx.initiator_name))

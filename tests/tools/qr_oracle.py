#!/usr/bin/python3
# Draws a QR symbol with the qrcode package (byte mode, level M) at a given version and
# mask and prints its modules, one row a line, 1 = dark. Usage: qr_oracle.py HEX VERSION MASK
import sys

import qrcode
import qrcode.util

data = bytes.fromhex(sys.argv[1])
q = qrcode.QRCode(version=int(sys.argv[2]), error_correction=qrcode.constants.ERROR_CORRECT_M,
                  mask_pattern=int(sys.argv[3]), border=0)
q.add_data(qrcode.util.QRData(data, mode=qrcode.util.MODE_8BIT_BYTE))
q.make(fit=False)
for row in q.get_matrix():
    print("".join("1" if m else "0" for m in row))

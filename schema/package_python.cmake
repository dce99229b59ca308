# Turns protoc's Python output into a package: its modules import one another relatively.
file(GLOB modules ${WIRE_PY_DIR}/*_pb2.py)
foreach(path ${modules})
  file(READ ${path} text)
  string(REGEX REPLACE "\nimport (ORVANE[A-Za-z]*_pb2) as" "\nfrom . import \\1 as" text "${text}")
  file(WRITE ${path} "${text}")
endforeach()
file(WRITE ${WIRE_PY_DIR}/__init__.py "\"\"\"Message classes of the call between Python and the engine.\"\"\"\n")

# Results must be identical bit for bit on every compiler, optimisation
# level and target: no contraction into fused multiply-add, no fast-math,
# and SSE2 float math (never x87) on 32-bit x86. WebAssembly has IEEE
# float operations only (no fused multiply-add, no wider precision).
add_compile_options(-ffp-contract=off -fno-fast-math)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT EMSCRIPTEN AND CMAKE_SYSTEM_PROCESSOR MATCHES "i.86|x86|X86|AMD64|x86_64")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

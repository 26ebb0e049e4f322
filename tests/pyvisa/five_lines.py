import sys, pyvisa
rm = pyvisa.ResourceManager(sys.argv[1])
with rm.open_resource("VXI0::24::INSTR") as inst:
    for reg, value in ((0x0E, 3), (0x18, 1), (0x0A, 5)): inst.write_memory(1, reg, value, 16)
    print(inst.model_name, inst.read_memory(1, 0x1A, 16))

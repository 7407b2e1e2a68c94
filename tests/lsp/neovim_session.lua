-- Drives vxr lsp from Neovim's own client and writes "OK" and what it saw,
-- or what went wrong, to $TESSALY_RESULT; then quits.
local vxr, dir, resultFile = os.getenv('TESSALY_VXR'), os.getenv('TESSALY_DIR'), os.getenv('TESSALY_RESULT')
local seen = {}

local function finish(ok, why)
  local f = io.open(resultFile, 'w')
  f:write((ok and 'OK' or ('FAIL: ' .. tostring(why))) .. '\n' .. table.concat(seen, '\n') .. '\n')
  f:close()
  vim.cmd('qa!')
end

local function check(cond, why)
  if not cond then error(why, 0) end
end

local ok, err = pcall(function()
  local id = vim.lsp.start_client({ cmd = { vxr, 'lsp' }, root_dir = dir, name = 'vxr' })
  check(id, 'the client did not start')
  vim.cmd('edit ' .. dir .. '/a.c')
  vim.lsp.buf_attach_client(0, id)
  local client
  check(vim.wait(20000, function()
    client = vim.lsp.get_client_by_id(id)
    return client ~= nil and client.server_capabilities ~= nil and next(client.server_capabilities) ~= nil
  end, 20), 'the server did not initialize')

  local function ask(method, params, buf)
    local answer, e = client.request_sync(method, params, 10000, buf or 0)
    check(answer and not answer.err, method .. ': ' .. vim.inspect(e or (answer and answer.err)))
    return answer.result
  end
  local a = vim.uri_from_fname(dir .. '/a.c')
  local b = vim.uri_from_fname(dir .. '/b.c')

  local defs = ask('textDocument/definition', { textDocument = { uri = a }, position = { line = 4, character = 24 } })
  check(#defs == 1 and defs[1].uri == b and defs[1].range.start.line == 1 and defs[1].range.start.character == 4,
    'definition of twice: ' .. vim.inspect(defs))
  table.insert(seen, 'definition b.c:2')

  local refs = ask('textDocument/references',
    { textDocument = { uri = a }, position = { line = 4, character = 24 }, context = { includeDeclaration = true } })
  check(#refs == 3, 'references of twice: ' .. vim.inspect(refs))
  table.insert(seen, 'references 3')

  local items = ask('textDocument/prepareCallHierarchy', { textDocument = { uri = a }, position = { line = 4, character = 24 } })
  check(items and #items == 1, 'prepareCallHierarchy: ' .. vim.inspect(items))
  local calls = ask('callHierarchy/incomingCalls', { item = items[1] })
  check(#calls == 1 and calls[1].from.name == 'compute', 'incoming calls: ' .. vim.inspect(calls))
  table.insert(seen, 'incoming compute')

  local symbols = ask('workspace/symbol', { query = 'tw' })
  check(#symbols == 1 and symbols[1].name == 'twice', 'workspace symbols: ' .. vim.inspect(symbols))
  table.insert(seen, 'symbol twice')

  -- An edit saved from the editor: the client tells the server, which
  -- brings the database up to date before it answers again.
  vim.cmd('edit ' .. dir .. '/b.c')
  vim.lsp.buf_attach_client(0, id)
  vim.api.nvim_buf_set_lines(0, -1, -1, false, { 'int fresh(void) { return twice(1); }' })
  vim.cmd('write')
  local found
  check(vim.wait(20000, function()
    found = ask('workspace/symbol', { query = 'fresh' })
    return #found == 1
  end, 200), 'the saved edit did not show: ' .. vim.inspect(found))
  check(found[1].location.uri == b and found[1].location.range.start.line == 2, 'fresh: ' .. vim.inspect(found))
  table.insert(seen, 'saved edit seen')

  client.stop()
end)
finish(ok, err)
